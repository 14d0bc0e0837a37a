/*
 * Gives the model class's thread-safety flag a false start value, and gives it empty start-up,
 * tidy-up and removal hooks.
 */
#include "render/geometry/geometry.h"

bool cHcGeometry::mIsThreadSafe = false;

void cHcGeometry::staticInit() {}

void cHcGeometry::staticTidyUp() {}

void cHcGeometry::removeAll() {}
