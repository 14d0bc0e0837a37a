// The 2D primitives' records, in primitive space: frame pixels, x to the
// right, y downwards.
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

    cHcPrimCoord getBottomRight() const { return {mTopLeft.mX + mSize.mX, mTopLeft.mY + mSize.mY}; }
    void setTopLeft(const cHcPrimCoord& topLeft) { mTopLeft = topLeft; }
};

class cHcDrawPrimRectCol
{
public:
    cHcDrawPrimRectCol(const cHcPrimCoord& topLeft, const cHcPrimCoord& size, const cHcColour& colour)
        : mRect{topLeft, size}, mColour(colour)
    {
    }

    cHcDrawPrimRect mRect;
    cHcColour mColour;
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

// The sprite's own colour is the top-left corner's.
class cHcSpriteMultiColour : public cHcSprite
{
public:
    cHcSpriteMultiColour(const cHcPrimCoord& topLeft, const cHcPrimCoord& size,
                         const cHcColour& topLeftColour, const cHcColour& topRight,
                         const cHcColour& bottomLeft, const cHcColour& bottomRight, const cHcUV& uv0,
                         const cHcUV& uv1)
        : cHcSprite(topLeft, size, topLeftColour, uv0, uv1), mTopRight(topRight), mBottomLeft(bottomLeft),
          mBottomRight(bottomRight)
    {
    }

    cHcColour mTopRight;
    cHcColour mBottomLeft;
    cHcColour mBottomRight;
};

// Top-left and size are relative to the pivot; the angle is in radians.
class cHcSpriteRotateable : public cHcSprite
{
public:
    cHcSpriteRotateable(const cHcPrimCoord& pivot, const cHcPrimCoord& topLeft, const cHcPrimCoord& size,
                        const cHcColour& colour, const cHcUV& uv0, const cHcUV& uv1, float angle)
        : cHcSprite(topLeft, size, colour, uv0, uv1), mPivot(pivot), mAngle(angle)
    {
    }

    cHcPrimCoord mPivot;
    float mAngle;
};

// For an upright quad p0 to p3 are top-left, top-right, bottom-left, bottom-right.
class cHcDrawPrimQuad
{
public:
    cHcDrawPrimQuad(const cHcPrimCoord& p0, const cHcPrimCoord& p1, const cHcPrimCoord& p2,
                    const cHcPrimCoord& p3, const cHcColour& c0, const cHcColour& c1, const cHcColour& c2,
                    const cHcColour& c3)
        : mP{p0, p1, p2, p3}, mC{c0, c1, c2, c3}
    {
    }

    cHcPrimCoord mP[4];
    cHcColour mC[4];
};

class cHcDrawPrimLine
{
public:
    cHcDrawPrimLine(const cHcPrimCoord& start, const cHcPrimCoord& end, const cHcColour& colour)
        : mStart(start), mEnd(end), mColour(colour)
    {
    }

    cHcPrimCoord mStart;
    cHcPrimCoord mEnd;
    cHcColour mColour;
};
