#include "render/lighting/light_source.h"

#include <cmath>

namespace
{

// 1 / x for a positive x whose inverse is finite, else 0.
float finiteInverse(float x)
{
    const float inverse = x > 0.0f ? 1.0f / x : 0.0f;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

} // namespace

uint32_t cHcLightSource::getTypeBit(eLightType type)
{
    switch (type)
    {
    case LIGHT_TYPE_DIRECTIONAL:
        return kDirectional;
    case LIGHT_TYPE_POINT:
        return kPoint;
    case LIGHT_TYPE_SPOT:
        return kSpot;
    }
    return 0;
}

void cHcLightSource::setType(eLightType type)
{
    const uint32_t bit = getTypeBit(type);
    if (bit == 0)
        return;
    mFlags = (mFlags & ~(kPoint | kDirectional | kSpot)) | bit | kActive;
}

void cHcLightSource::setAttenuation(eAttenuation mode, float a, float b, float c)
{
    switch (mode)
    {
    case ATTENUATION_NONE:
        mK0 = 1.0f;
        mK1 = 0.0f;
        mK2 = 0.0f;
        break;
    case ATTENUATION_RANGE:
    {
        // c > 0 scales an inverse-distance fall-off, (0, 1/c, 0). The game
        // passes c = 0 for its point lights, where that would be infinite:
        // such a light falls off with the distance over its range instead,
        // from full intensity at the light to half at the range b, (1, 1/b,
        // 0); without a usable range it is not attenuated.
        const float inverseC = finiteInverse(c);
        mK0 = inverseC > 0.0f ? 0.0f : 1.0f;
        mK1 = inverseC > 0.0f ? inverseC : finiteInverse(b);
        mK2 = 0.0f;
        break;
    }
    case ATTENUATION_LINEAR:
        mK0 = 1.0f;
        mK1 = a;
        mK2 = 0.0f;
        break;
    case ATTENUATION_QUADRATIC:
        mK0 = 1.0f;
        mK1 = 0.0f;
        mK2 = a;
        break;
    default:
        return;
    }
    mRange = b;
}

void cHcLightSource::setSpecularEnabled(const bool& enabled)
{
    if (checkType(LIGHT_TYPE_DIRECTIONAL))
        mSpecularEnabled = enabled;
}
