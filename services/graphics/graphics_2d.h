// The small drawing services of menus, HUD text, message boxes, fades and the
// screens over the draw interface: screen quads (plain, textured, rotated),
// the scissor rectangle, the 2D render-state reset, texture-group loading,
// the main view port's size and aspect, and the widescreen test.
//
// Primitive space is the pixels of the main view port, y downwards. Every
// quad is drawn between the draw interface's own start and end of primitive
// drawing; the last argument is the depth handed to the draw interface.
#pragma once

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector3.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_primitives.h"

class cFxMemoryHeap;
class cHcTexture;
class cHcTextureGroup;

namespace Graphics
{

struct sRect
{
    int x;
    int y;
    int width;
    int height;
};

// low when value < low, high when value > high, else value.
int clamp(int value, int low, int high);

sRect getScissorSize();
// The corners (x, y) and (x + width, y + height), each clamped to 0..2047.
void setScissorSize(const sRect& rect);

// The main view port's width and height; the display's frame size while
// there is no main view port.
cFxVector2 getViewportSize();
// The main view port's target aspect ratio; the display's while there is no
// main view port.
float getTargetAspect();
cHcDrawInterface& getDrawInterface();

// The default 2D state: single-stage shader, no alpha test, no depth writes,
// depth test always, blended frame alpha, fog off.
void resetRenderStates();

// A plain load of the group into the heap: null when the group is loaded
// already or cannot be read (cHcTexture::loadGroup names the file then).
cHcTextureGroup* loadTexGroup(cFxString<char> name, cFxMemoryHeap& heap);

// Sets the address mode of both axes of all 8 texture stages; returns the
// mode to restore afterwards (wrap).
eHcTextureAddrMode setTextureWrapMode(eHcTextureAddrMode mode);

// The console's aspect-ratio setting is 16:9.
bool isWideScreen();

// value × the mean of 1/cos(atan2(v.x, v.z)) and 1/cos(atan2(v.y, v.z)).
void flattenViewPlane(const cFxVector4& v, float& value);

// The textured forms below, by name or by pointer, draw nothing without their
// texture (a name no loaded texture has, a null pointer): a sprite drawn
// without one would show whatever texture the graphics processor last had.

// The whole main view port in one colour; the bound texture is left as it is.
void renderQuad(const cHcColour& colour, float depth);
// An untextured rectangle.
void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, const cHcColour& colour, float depth);
// The texture at its own size, centred in the main view port.
void renderQuad(cFxName<char> texture, const cHcColour& colour, float depth);
// Textured rectangles.
void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, float depth);
void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, const cHcUV& uv1, float depth);
void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, const cHcUV& uv0, const cHcUV& uv1, float depth);
void renderQuad(const cHcDrawPrimQuad& quad);

// A sprite of the given size rotated by angle about its centre, which lies at
// position; the whole texture in white.
void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, float angle,
                       cHcTexture* texture, float depth);
// The same with texture coordinates (0, 0) to (u, v) and a colour.
void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, float angle,
                       cHcTexture* texture, float u, float v, const cHcColour& colour, float depth);
// A sprite of the named texture's size × scale, rotated by angle about
// position, where its point anchor × size (from its top-left corner) lies;
// texture coordinates uv0 (top left) to uv1, addressing clamped for the draw.
void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& anchor, const cHcPrimCoord& uv0,
                       const cHcPrimCoord& uv1, const cHcPrimCoord& scale, float angle, cFxName<char> texture,
                       const cHcColour& colour, float depth);

} // namespace Graphics

// (x, y, z, 0).
cFxVector4 Vec4ToVec3(const cFxVector4& v);
cFxVector4 Vec3ToVec4(const cFxVector3& v, float w);
