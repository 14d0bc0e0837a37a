// Light sources: type bits, attenuation modes, the specular switch.

#include "render/lighting/light_source.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using eType = cHcLightSource::eLightType;

// A default light has no flag bits set and specular off, and checkType is false for every value
// from -1 to 3, including the three real types.
TEST(LightSourceTest, ALightStartsInactiveWithoutType)
{
    const cHcLightSource light;
    EXPECT_EQ(light.mFlags, 0u);
    EXPECT_FALSE(light.mSpecularEnabled);
    for (int type = -1; type <= 3; ++type)
        EXPECT_FALSE(light.checkType(static_cast<eType>(type)));
}

TEST(LightSourceTest, SetTypeKeepsExactlyOneTypeBitAndActivates)
{
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    // setType replaces the flags with kActive plus one type bit, which is why switching to point
    // below drops the directional bit.
    EXPECT_EQ(light.mFlags, cHcLightSource::kActive | cHcLightSource::kDirectional);
    light.setType(cHcLightSource::LIGHT_TYPE_POINT);
    EXPECT_EQ(light.mFlags, cHcLightSource::kActive | cHcLightSource::kPoint);
    EXPECT_TRUE(light.checkType(cHcLightSource::LIGHT_TYPE_POINT));
    EXPECT_FALSE(light.checkType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL));
    light.setType(cHcLightSource::LIGHT_TYPE_SPOT);
    EXPECT_EQ(light.mFlags, cHcLightSource::kActive | cHcLightSource::kSpot);

    // Values outside the types change nothing, not even the active bit.
    cHcLightSource other;
    other.setType(static_cast<eType>(3));
    other.setType(static_cast<eType>(-1));
    EXPECT_EQ(other.mFlags, 0u);
}

// Worked rows: mode 2 with b = 10 gives range 10 and k1 = a = 0.5. In mode 1, c = 0 gives k1 =
// 1/b, so 10 gives 0.1. A denormal c, whose reciprocal is not finite, falls back to that same
// rule, so b = 5 gives 0.2.
TEST(LightSourceTest, AttenuationModesSetRangeAndCoefficients)
{
    const struct
    {
        int mode;
        float a, b, c;
        float range, k0, k1, k2;
    } cases[] = {
        {0, 1.0f, 0.0f, 0.0f, 0.0f, 1, 0, 0},
        {2, 0.5f, 10.0f, 0.0f, 10.0f, 1, 0.5f, 0},
        {3, 0.25f, 8.0f, 0.0f, 8.0f, 1, 0, 0.25f},
        {1, 1.0f, 4.0f, 2.0f, 4.0f, 0, 0.5f, 0},   // inverse distance scaled by c
        {1, 1.0f, 10.0f, 0.0f, 10.0f, 1, 0.1f, 0}, // the game's point lights: half at the range
        {1, 1.0f, 0.0f, 0.0f, 0.0f, 1, 0, 0},      // no range either: not attenuated
        {1, 1.0f, 5.0f, 1e-45f, 5.0f, 1, 0.2f, 0}, // 1 / c would overflow
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        cHcLightSource light;
        light.setAttenuation(static_cast<cHcLightSource::eAttenuation>(c.mode), c.a, c.b, c.c);
        EXPECT_EQ(light.mRange, c.range);
        EXPECT_FLOAT_EQ(light.mK0, c.k0);
        EXPECT_FLOAT_EQ(light.mK1, c.k1);
        EXPECT_FLOAT_EQ(light.mK2, c.k2);
        // k1 must stay finite in every row, including the denormal c.
        EXPECT_TRUE(std::isfinite(light.mK1));
    }
    cHcLightSource light;
    light.setAttenuation(cHcLightSource::ATTENUATION_LINEAR, 0.5f, 10.0f, 0.0f);
    // Mode 4 lies outside the enum, so the call must leave the earlier linear setting untouched.
    light.setAttenuation(static_cast<cHcLightSource::eAttenuation>(4), 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(light.mRange, 10.0f);
    EXPECT_EQ(light.mK1, 0.5f);
}

TEST(LightSourceTest, OnlyADirectionalLightTakesSpecular)
{
    for (int type = 0; type < 3; ++type)
    {
        cHcLightSource light;
        light.setType(static_cast<eType>(type));
        light.setSpecularEnabled(true);
        bool enabled = false;
        // The answer comes back through the reference argument, and it is true only for a
        // directional light, even after asking for specular.
        light.getSpecularEnabled(enabled);
        EXPECT_EQ(enabled, type == cHcLightSource::LIGHT_TYPE_DIRECTIONAL) << type;
    }
}

} // namespace
