// A colour as four floats, each normally 0 to 1.
#pragma once

class cHcColour
{
public:
    constexpr cHcColour() = default;
    constexpr cHcColour(float r, float g, float b, float a) : mR(r), mG(g), mB(b), mA(a) {}

    float mR = 0.0f;
    float mG = 0.0f;
    float mB = 0.0f;
    float mA = 0.0f;
};

inline bool operator==(const cHcColour& a, const cHcColour& b)
{
    return a.mR == b.mR && a.mG == b.mG && a.mB == b.mB && a.mA == b.mA;
}
