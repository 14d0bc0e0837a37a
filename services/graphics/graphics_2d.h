// 2D drawing helpers over the draw interface. Stand-in: quads are not drawn
// but counted, and logged while a test records them.
#pragma once

#include <vector>

#include "foundation/maths/vector2.h"
#include "render/draw/colour.h"

class cFxMemoryHeap;
class cHcTextureGroup;

namespace Graphics
{

struct sRect
{
    float x;
    float y;
    float width;
    float height;
};

struct sQuadRecord
{
    const char* mTexture; // null for a flat quad; else the caller's text
    float mX;
    float mY;
    float mWidth;
    float mHeight;
    cHcColour mColour;
};

void resetRenderStates();
// The full view in one colour.
void renderQuad(const cHcColour& colour, float depth);
// A textured quad; the texture is found by name.
void renderQuad(const cFxVector2& position, const cFxVector2& size, const char* texture,
                const cHcColour& colour, const cFxVector2& uv0, const cFxVector2& uv1, float depth);
cHcTextureGroup* loadTexGroup(const char* path, cFxMemoryHeap& heap);

void testStartRecording();
void testStopRecording();
const std::vector<sQuadRecord>& testGetQuads();

} // namespace Graphics
