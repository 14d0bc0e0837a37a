// The 2D primitives' records, in frame pixels.
#pragma once

#include "render/draw/colour.h"

struct cHcPrimCoord
{
    float mX = 0.0f;
    float mY = 0.0f;
};

struct cHcUV
{
    float mU = 0.0f;
    float mV = 0.0f;
};

// Top-left corner and size.
struct cHcDrawPrimRect
{
    cHcPrimCoord mTopLeft;
    cHcPrimCoord mSize;
};

class cHcSprite
{
public:
    cHcSprite(const cHcPrimCoord& topLeft, const cHcPrimCoord& size, const cHcColour& colour,
              const cHcUV& uv0, const cHcUV& uv1)
        : mRect{topLeft, size}, mColour(colour), mUV0(uv0), mUV1(uv1)
    {
    }

    cHcDrawPrimRect mRect;
    cHcColour mColour;
    cHcUV mUV0; // top left
    cHcUV mUV1; // bottom right
};
