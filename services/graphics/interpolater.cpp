/*
 * Tracks a time between 0 and the duration, which update moves in the current direction until it
 * reaches that direction's end. getFade maps that time linearly from the from value to the to
 * value.
 */
#include "services/graphics/interpolater.h"

namespace Graphics
{

cInterpolater::cInterpolater(float from, float to, float duration) : mFrom(from), mTo(to), mDuration(duration)
{
}

float cInterpolater::target() const
{
    // Forwards ends at the duration; backwards and still both end at time 0.
    return mDirection > 0 ? mDuration : 0.0f;
}

void cInterpolater::update(float dt)
{
    if (mDirection == 0)
        return;
    const float end = target();
    if (mTime == end)
        return;
    mTime += mDirection > 0 ? dt : -dt;
    // Overshoot snaps back: with duration 1, time 0.9 and dt 0.25, time ends at 1 and the
    // direction becomes still.
    const bool reached = mDirection > 0 ? mTime >= end : mTime <= end;
    if (reached)
    {
        mTime = end;
        mDirection = 0;
    }
}

void cInterpolater::reset(bool toStart)
{
    mTime = toStart ? 0.0f : mDuration;
    mDirection = 0;
}

void cInterpolater::startFade(bool forward)
{
    mDirection = forward ? 1 : -1;
    if (mTime == target())
        mDirection = 0;
}

float cInterpolater::getFade() const
{
    // A fade of no length is at its end from the start, never 0 / 0.
    if (mDuration == 0.0f)
        return mTo;
    return mFrom + (mTo - mFrom) * mTime / mDuration;
}

bool cInterpolater::isAtBegin() const
{
    return mTime == 0.0f;
}

bool cInterpolater::isAtEnd() const
{
    return mTime == mDuration;
}

} // namespace Graphics
