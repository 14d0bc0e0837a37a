// 2D collisions for mini-game scripts: a moving bat against a moving ball,
// and a segment against a segment.
#pragma once

#include "foundation/maths/vector2.h"

namespace Lua
{

// Segment a-b against segment c-d, ends included; out is the meeting point
// and is untouched without one (parallel segments never meet).
bool lineIntersect(cFxVector2& a, cFxVector2& b, cFxVector2& c, cFxVector2& d, cFxVector2& out);

struct sBatAndBall
{
    cFxVector2 mOldBall{0.0f, 0.0f};
    cFxVector2 mNewBall{0.0f, 0.0f};
    cFxVector2 mOldBat{0.0f, 0.0f};
    cFxVector2 mOldBatLeft{0.0f, 0.0f};
    cFxVector2 mOldBatRight{0.0f, 0.0f};
    cFxVector2 mNewBat{0.0f, 0.0f};
    float mNewBatRotation = 0.0f;
    cFxVector2 mNewBatLeft{0.0f, 0.0f};
    cFxVector2 mNewBatRight{0.0f, 0.0f};
    float mFrameTime = 0.0f;
};

struct sBatAndBallHit
{
    // The fraction of the frame at which the ball met the sweeping bat.
    float mFraction = 0.0f;
    cFxVector2 mBallDestination{0.0f, 0.0f};
    cFxVector2 mOutputVelocity{0.0f, 0.0f};
    bool mHittingFront = false;
};

// Whether the bat hit the ball during the frame, and the rebound. A vertical
// bat line (old, new, or new relative to the ball) and a frame time that is
// not positive never collide.
bool collideBatAndBall(const sBatAndBall& in, sBatAndBallHit& out);

} // namespace Lua
