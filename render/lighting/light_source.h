// One light: its type, colours, direction or position and attenuation.
#pragma once

#include <cstdint>

#include "foundation/maths/vector4.h"

class cHcLightSource
{
public:
    enum eLightType : int
    {
        LIGHT_TYPE_DIRECTIONAL = 0,
        LIGHT_TYPE_POINT = 1,
        LIGHT_TYPE_SPOT = 2,
    };
    static constexpr int kNumLightTypes = 3;

    // How setAttenuation turns its three values into distance coefficients.
    enum eAttenuation : int
    {
        ATTENUATION_NONE = 0,      // (1, 0, 0)
        ATTENUATION_RANGE = 1,     // see setAttenuation
        ATTENUATION_LINEAR = 2,    // (1, a, 0)
        ATTENUATION_QUADRATIC = 3, // (1, 0, a)
    };

    static constexpr uint32_t kActive = 0x1;
    static constexpr uint32_t kPoint = 0x2;
    static constexpr uint32_t kDirectional = 0x4;
    static constexpr uint32_t kSpot = 0x8;

    // The flag bit of a type; 0 for a value that is not a type.
    static uint32_t getTypeBit(eLightType type);

    // Makes the light active and of type `type` only; other values change
    // nothing.
    void setType(eLightType type);
    bool checkType(eLightType type) const { return (mFlags & getTypeBit(type)) != 0; }
    bool isActive() const { return (mFlags & kActive) != 0; }

    // Range b and the distance coefficients of `mode`; other modes change
    // nothing.
    void setAttenuation(eAttenuation mode, float a, float b, float c);

    // Only a directional light has a specular part; for others it is ignored.
    void setSpecularEnabled(const bool& enabled);
    void getSpecularEnabled(bool& enabled) const { enabled = mSpecularEnabled; }

    uint32_t mFlags = 0;
    float mRange = 0.0f;
    cFxVector4 mDirection;
    cFxVector4 mPosition;
    cFxVector4 mColour; // red, green, blue, alpha
    cFxVector4 mSpecularColour;
    // The intensity at distance d is scaled by 1 / (k0 + k1·d + k2·d²).
    float mK0 = 0.0f;
    float mK1 = 0.0f;
    float mK2 = 0.0f;
    // Angle attenuation of a spot light.
    float mA0 = 0.0f;
    float mA1 = 0.0f;
    bool mSpecularEnabled = false;
};
