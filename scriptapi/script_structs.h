// The small structures scripts use. Stand-in until the script API's
// structures land: the vector's fields only, not yet opened into Lua.
#pragma once

namespace Script
{

struct sVector
{
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
};

} // namespace Script
