/*
 * Builds a picture-only scene entity from its Lua table. Each update copies its state into the
 * debug menu and g_camera, applies its camera, and then re-reads camera values and the background
 * name when the script's read frequency allows. Render draws a full-viewport quad of the
 * background texture, lets the table's onRender draw over it, and applies the camera again unless
 * onRender returned false. loadAssets and unloadAssets bracket the texture group's lifetime, and
 * the debug statics are shared by every impostor.
 */
#include "entities/camera/impostor.h"

#include <string>

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "render/draw/colour.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_primitives.h"
#include "render/textures/texture.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"
#include "services/graphics/lua_graphics_interface.h"

namespace Entity
{

namespace
{
constexpr char kCameraTable[] = "g_camera";
// These clip defaults apply only when the table lacks nearClip or farClip; the camera's own clip
// defaults are overwritten either way.
constexpr float kImpostorNearClip = 0.5f;
constexpr float kImpostorFarClip = 500.0f;
} // namespace

// -1 is also the "folder not made yet" flag that initDebugMenu tests.
int cImpostor::mDebug_menu = -1;
bool cImpostor::mDebug_isRendering = true;
// Every impostor shares these strings, and each update overwrites them, so the menu shows
// whichever impostor updated last.
cFxString<char16_t> cImpostor::mDebug_impostorName;
cFxString<char16_t> cImpostor::mDebug_texName[2];

iEntity* cImpostor::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData*)
{
    return create<cImpostor>(nullptr, owner, path, script);
}

cImpostor::cImpostor(const iEntityOwner& owner, cFxString<char> path, Script::cScript& script)
    : cLuaEntity(owner, Type, cFxString<char16_t>(path), script)
{
    // Every tryStackRead below needs the table on the stack; popLuaSelf balances it before the
    // camera setters run.
    pushLuaSelf();
    float nearClip = kImpostorNearClip;
    float farClip = kImpostorFarClip;
    script.tryStackReadFloat("nearClip", nearClip);
    script.tryStackReadFloat("farClip", farClip);
    mCamera.setNearClip(nearClip);
    mCamera.setFarClip(farClip);
    // The field of view is required; without it the camera keeps its
    // default rather than an undefined angle.
    float fov = mCamera.getFov();
    if (!script.tryStackReadFloat("fieldOfView", fov))
        cDebugStream::outputString("%s: no \"fieldOfView\"; the impostor's camera keeps %f\n", path.getCStr(), fov);
    mCamera.setFov(fov);
    setFullName(path);
    script.tryStackReadString("backgroundTexture", mBackgroundTextureNames[0]);
    script.tryStackReadString("backgroundTextureGroup", mBackgroundTextureGroupName);
    cFxVector4 position(0.0f, 0.0f, 0.0f, 1.0f);
    cFxVector4 orientation;
    script.tryStackReadXyz("position", position);
    script.tryStackReadXyz("orientation", orientation);
    script.tryStackReadRgba("colour", mColour);
    popLuaSelf();
    mCamera.setPosition(position);
    mCamera.setRotation(orientation);
    initDebugMenu();
}

void cImpostor::initDebugMenu()
{
    // Impostors are made on the worker with their level: the check and the
    // additions happen under one hold of the menu's lock.
    Debug::cMenuLock lock;
    if (mDebug_menu != -1)
        return;
    mDebug_menu = Debug::menuAddFolder(Debug::getRenderingPage(), cFxString<char16_t>(u"Impostor"), true);
    Debug::menuAddModifier(mDebug_menu, cFxString<char16_t>(u"Render Impostor"), mDebug_isRendering, true);
    Debug::menuAddDisplay(mDebug_menu, cFxString<char16_t>(u"Impostor name"), mDebug_impostorName, true);
    Debug::menuAddDisplay(mDebug_menu, cFxString<char16_t>(u"Tex0 name"), mDebug_texName[0], true);
    Debug::menuAddDisplay(mDebug_menu, cFxString<char16_t>(u"Tex1 name"), mDebug_texName[1], true);
}

bool cImpostor::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    mDebug_impostorName = cFxString<char16_t>(getName());
    for (int i = 0; i < 2; ++i)
        mDebug_texName[i] = cFxString<char16_t>(mBackgroundTextureNames[i]);
    Script::cScript& script = getScript();
    script.writeBool(kCameraTable, "debug_renderImpostor", mDebug_isRendering);
    // The camera is applied before this frame's reads, so script changes reach the view port at
    // the next apply (in render, unless onRender returns false).
    mCamera.apply();
    if (shouldReadFromLua())
    {
        pushLuaSelf();
        // Only texture 0 is found again here; the "_1" name derived in loadAssets is not
        // recomputed.
        if (script.tryStackReadString("backgroundTexture", mBackgroundTextureNames[0]))
            mBackgroundTextures[0] = cHcTexture::find(cFxName<char>(mBackgroundTextureNames[0]));
        cFxVector4 value = mCamera.getPosition();
        if (script.tryStackReadXyz("position", value))
            mCamera.setPosition(value);
        value = mCamera.getRotation();
        if (script.tryStackReadXyz("orientation", value))
            mCamera.setRotation(value);
        // One scratch value serves all three reads, and each setter runs only when its own read
        // succeeds, so absent keys keep the camera's current values.
        float number = 0.0f;
        if (script.tryStackReadFloat("fieldOfView", number))
            mCamera.setFov(number);
        if (script.tryStackReadFloat("nearClip", number))
            mCamera.setNearClip(number);
        if (script.tryStackReadFloat("farClip", number))
            mCamera.setFarClip(number);
        script.tryStackReadRgba("colour", mColour);
        popLuaSelf();
    }
    return true;
}

void cImpostor::render()
{
    // The background goes down first, so that what "onRender" draws lies on
    // top of it.
    if (mBackgroundTextures[0] != nullptr && mDebug_isRendering)
    {
        // Clamped wrapping and linear filtering hold for the quad only; wrap mode is set back to
        // wrap afterwards so later draws are not clamped.
        Graphics::resetRenderStates();
        Graphics::setTextureWrapMode(HC_TEXTURE_ADDR_MODE_CLAMP);
        Graphics::getDrawInterface().setFilterMode(HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR,
                                                   HC_FILTER_MODE_LINEAR, 0, true);
        const cFxVector2 size = Graphics::getViewportSize();
        // The quad spans the view port from (0, 0) to its size, tinted by mColour, and is drawn by
        // name even though the check above is on the found pointer.
        Graphics::renderQuad(cHcPrimCoord{0.0f, 0.0f}, cHcPrimCoord{size.x, size.y},
                             cFxName<char>(mBackgroundTextureNames[0]),
                             cHcColour(mColour.x, mColour.y, mColour.z, mColour.w), cHcUV{1.0f, 1.0f}, 0.0f);
        Graphics::setTextureWrapMode(HC_TEXTURE_ADDR_MODE_WRAP);
    }
    Graphics::cLuaGraphicsInterface graphics(Graphics::getViewportSize());
    bool applyCamera = false;
    const bool called = getScript().tryCallMethod(getFullName(), "onRender", "p>b",
                                                  "Graphics::cLuaGraphicsInterface", &graphics, &applyCamera);
    // A failed call, such as a table with no onRender, still applies the camera; only a successful
    // call that returns false skips it.
    if (!called || applyCamera)
        mCamera.apply();
}

void cImpostor::loadAssets(cFxMemoryHeap& heap)
{
    // Without a group name nothing loads and no texture is found here; texture 0 can then come
    // only from update's read of "backgroundTexture".
    if (mBackgroundTextureGroupName.length() == 0)
        return;
    mBackgroundTextureGroup = Graphics::loadTexGroup(mBackgroundTextureGroupName, heap);
    const cFxString<char>& first = mBackgroundTextureNames[0];
    const int length = first.length();
    // For example, "sky_0" (length 5) gives "sky" + "_1" = "sky_1"; any other ending leaves name 1
    // unchanged.
    if (length >= 2 && first.getCStr()[length - 2] == '_' && first.getCStr()[length - 1] == '0')
        mBackgroundTextureNames[1] = cFxString<char>(std::string(first.getCStr(), length - 2).c_str()) + "_1";
    for (int i = 0; i < 2; ++i)
    {
        if (mBackgroundTextureNames[i].length() > 0)
            mBackgroundTextures[i] = cHcTexture::find(cFxName<char>(mBackgroundTextureNames[i]));
    }
}

void cImpostor::unloadAssets()
{
    // A null group leaves the texture pointers in place.
    if (mBackgroundTextureGroupName.length() == 0 || mBackgroundTextureGroup == nullptr)
        return;
    cHcTexture::removeGroup(mBackgroundTextureGroup, false);
    mBackgroundTextureGroup = nullptr;
    mBackgroundTextures[0] = nullptr;
    mBackgroundTextures[1] = nullptr;
}

void cImpostor::trigger()
{
    // This writes the short name, not the full path.
    getScript().writeString(kCameraTable, "currentCamera", getName());
}

} // namespace Entity
