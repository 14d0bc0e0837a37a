/*
 * Wraps the Graphics 2D functions for script use: each draw builds quads in pixels of the stored
 * view port size at depth 0. Each runs inside a helper that clamps texture addressing for the draw
 * and then sets every stage to wrap. Colourless forms pass opaque white, rotated forms at angle 0
 * fall back to the unrotated textured rectangle, and the journal forms forward straight to the
 * plain ones.
 */
#include "services/graphics/lua_graphics_interface.h"

#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_primitives.h"
#include "render/textures/texture.h"
#include "services/graphics/graphics_2d.h"

namespace Graphics
{

namespace
{

// Opaque white, the colour of the textured full-screen rectangle.
constexpr cHcColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Clamped addressing around one draw; afterwards the mode the clamp call
// returned (wrap), whatever was in force before.
template <class tDraw>
void clamped(tDraw draw)
{
    const eHcTextureAddrMode restore = setTextureWrapMode(HC_TEXTURE_ADDR_MODE_CLAMP);
    draw();
    setTextureWrapMode(restore);
}

} // namespace

void cLuaGraphicsInterface::resetRenderStates()
{
    Graphics::resetRenderStates();
}

void cLuaGraphicsInterface::setAlphaWrite(bool on)
{
    // Only two of the draw interface's fixed alpha modes are reachable here: blend when on,
    // disable when off.
    getDrawInterface().setFrameAlphaMode(on ? FIXED_ALPHA_MODE_BLEND : FIXED_ALPHA_MODE_DISABLE);
}

void cLuaGraphicsInterface::drawFullScreenRect(const char* texture, float u, float v)
{
    clamped([&] {
        // Spans the size passed at construction rather than querying the view port again; texture
        // coordinates run from (0, 0) to (u, v).
        renderQuad(cHcPrimCoord{0.0f, 0.0f}, cHcPrimCoord{mViewportSize.x, mViewportSize.y}, texture, kWhite,
                   cHcUV{u, v}, 0.0f);
    });
}

void cLuaGraphicsInterface::drawFullScreenRect(float r, float g, float b)
{
    // Alpha is fixed at 1, so the fill is opaque.
    clamped([&] { renderQuad(cHcColour(r, g, b, 1.0f), 0.0f); });
}

void cLuaGraphicsInterface::drawRect(const char* texture, float x, float y, float w, float h, float u, float v)
{
    drawRect(texture, x, y, w, h, u, v, 1.0f, 1.0f, 1.0f, 1.0f);
}

void cLuaGraphicsInterface::drawRect(const char* texture, float x, float y, float w, float h, float u, float v,
                                     float r, float g, float b, float a)
{
    clamped([&] {
        renderQuad(cHcPrimCoord{x, y}, cHcPrimCoord{w, h}, texture, cHcColour(r, g, b, a), cHcUV{u, v}, 0.0f);
    });
}

void cLuaGraphicsInterface::drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v,
                                            float angle)
{
    drawRectRotated(texture, x, y, w, h, u, v, 1.0f, 1.0f, 1.0f, 1.0f, angle);
}

void cLuaGraphicsInterface::drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v,
                                            float r, float g, float b, float a, float angle)
{
    // Only an exact zero takes this path; a tiny angle still goes through the rotated draw.
    if (angle == 0.0f)
    {
        drawRect(texture, x, y, w, h, 1.0f, 1.0f, r, g, b, a);
        return;
    }
    // Looked up before the clamped draw; a null result makes renderRotatedQuad draw nothing.
    cHcTexture* found = cHcTexture::find(texture);
    clamped([&] {
        // The pivot is the rectangle's centre: x 10, y 20, w 100, h 50 rotates about (60, 45).
        renderRotatedQuad(cHcPrimCoord{x + 0.5f * w, y + 0.5f * h}, cHcPrimCoord{w, h}, angle, found, u, v,
                          cHcColour(r, g, b, a), 0.0f);
    });
}

void cLuaGraphicsInterface::journal_drawFullScreenRect(const char* texture, float u, float v)
{
    drawFullScreenRect(texture, u, v);
}

void cLuaGraphicsInterface::journal_drawRect(const char* texture, float x, float y, float w, float h, float u,
                                             float v)
{
    drawRect(texture, x, y, w, h, u, v);
}

void cLuaGraphicsInterface::journal_drawRect(const char* texture, float x, float y, float w, float h, float u,
                                             float v, float r, float g, float b, float a)
{
    drawRect(texture, x, y, w, h, u, v, r, g, b, a);
}

void cLuaGraphicsInterface::journal_drawRectRotated(const char* texture, float x, float y, float w, float h, float u,
                                                    float v, float angle)
{
    drawRectRotated(texture, x, y, w, h, u, v, angle);
}

void cLuaGraphicsInterface::journal_drawRectRotated(const char* texture, float x, float y, float w, float h, float u,
                                                    float v, float r, float g, float b, float a, float angle)
{
    drawRectRotated(texture, x, y, w, h, u, v, r, g, b, a, angle);
}

} // namespace Graphics
