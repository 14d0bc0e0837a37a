#include "scene/animation/animation.h"

bool cAnimation::mIsThreadSafe = false;
