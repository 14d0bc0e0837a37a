// The two small structures that scripts and native functions pass: a vector
// of three floats and a pick result. Plain data, opened into Lua as the
// classes `Script.sVector` and `Script.sPickResult`.
#pragma once

namespace Script
{

struct sVector
{
    sVector() = default;
    sVector(float x, float y, float z) : mX(x), mY(y), mZ(z) {}

    void set(float x, float y, float z)
    {
        mX = x;
        mY = y;
        mZ = z;
    }

    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};

// Scripts make and fill these themselves.
struct sPickResult
{
    bool mHit = false;
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};

} // namespace Script
