#include "services/graphics/graphics_2d.h"

#include "render/textures/texture.h"

namespace Graphics
{

namespace
{
bool sRecording = false;
std::vector<sQuadRecord> sQuads;

void record(const sQuadRecord& quad)
{
    if (sRecording)
        sQuads.push_back(quad);
}
} // namespace

void resetRenderStates() {}

void renderQuad(const cHcColour& colour, float)
{
    record({nullptr, 0.0f, 0.0f, 0.0f, 0.0f, colour});
}

void renderQuad(const cFxVector2& position, const cFxVector2& size, const char* texture,
                const cHcColour& colour, const cFxVector2&, const cFxVector2&, float)
{
    record({texture, position.x, position.y, size.x, size.y, colour});
}

cHcTextureGroup* loadTexGroup(const char* path, cFxMemoryHeap& heap)
{
    return cHcTexture::loadGroup(path, &heap, &heap, false);
}

void testStartRecording()
{
    sQuads.clear();
    sRecording = true;
}

void testStopRecording()
{
    sRecording = false;
    sQuads.clear();
    sQuads.shrink_to_fit();
}

const std::vector<sQuadRecord>& testGetQuads()
{
    return sQuads;
}

} // namespace Graphics
