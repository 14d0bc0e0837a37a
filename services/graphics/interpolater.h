// A value faded between two ends over a duration, forwards or backwards.
#pragma once

namespace Graphics
{

class cInterpolater
{
public:
    // At the start (time 0), still.
    cInterpolater(float from, float to, float duration);

    // Moves time by dt in the current direction; reaching or passing the end
    // of that direction stops there.
    void update(float dt);
    // Time to the start (or the end), still.
    void reset(bool toStart);
    // Starts forwards or backwards; already at that end, it stays still.
    void startFade(bool forward);
    float getFade() const;
    bool isAtBegin() const;
    bool isAtEnd() const;

    float getTime() const { return mTime; }
    // 0 still, 1 forwards, -1 backwards.
    int getDirection() const { return mDirection; }

private:
    float target() const;

    float mFrom;
    float mTo;
    float mDuration;
    float mTime = 0.0f;
    int mDirection = 0;
};

} // namespace Graphics
