// The 2D drawing object a host hands to a script's render callback for one
// call: rectangles, full-screen fills and rotated sprites on the main view
// port, in pixels from its top-left corner, at depth 0. Scripts cannot make
// or keep one.
#pragma once

#include "foundation/maths/vector2.h"

namespace Graphics
{

class cLuaGraphicsInterface
{
public:
    explicit cLuaGraphicsInterface(const cFxVector2& viewportSize) : mViewportSize(viewportSize) {}
    const cFxVector2& getSize() const { return mViewportSize; }

    void resetRenderStates();
    // The draw interface's fixed frame-alpha mode: 1 on, 0 off.
    void setAlphaWrite(bool on);

    // Every draw clamps texture addressing for its quad and leaves every
    // stage in wrap mode afterwards.
    void drawFullScreenRect(const char* texture, float u, float v);
    void drawFullScreenRect(float r, float g, float b);
    void drawRect(const char* texture, float x, float y, float w, float h, float u, float v);
    void drawRect(const char* texture, float x, float y, float w, float h, float u, float v, float r, float g, float b,
                  float a);
    // At angle 0 the whole texture is drawn whatever u and v are.
    void drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v, float angle);
    void drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v, float r, float g,
                         float b, float a, float angle);

    // The journal's view port is never set, so these draw as the plain forms
    // on the main view port.
    void journal_drawFullScreenRect(const char* texture, float u, float v);
    void journal_drawRect(const char* texture, float x, float y, float w, float h, float u, float v);
    void journal_drawRect(const char* texture, float x, float y, float w, float h, float u, float v, float r,
                          float g, float b, float a);
    void journal_drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v,
                                 float angle);
    void journal_drawRectRotated(const char* texture, float x, float y, float w, float h, float u, float v, float r,
                                 float g, float b, float a, float angle);

private:
    cFxVector2 mViewportSize;
};

} // namespace Graphics
