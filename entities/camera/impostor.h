// "cameraImpostor": a scene that exists only as a picture. It draws a
// background texture over the whole main view port and holds the camera the
// picture was made with, so that models drawn after it sit in the picture.
// Its table's "onRender" (self, graphics) may draw over the background and
// returns whether the impostor's camera is applied in that render.
//
// It reports to the global table g_camera: "debug_renderImpostor" in every
// update, "currentCamera" (its short name) when triggered.
#pragma once

#include "entities/camera/comp_camera.h"
#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcTexture;
class cHcTextureGroup;

namespace Entity
{

struct sFactoryData;

class cImpostor : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads the table: clips (0.5 and 500 when absent), "fieldOfView"
    // (required: without it, one debug line and the camera's default), the
    // background names, "position", "orientation" and
    // "colour"; the first impostor of the run adds the debug folder.
    cImpostor(const iEntityOwner& owner, cFxString<char> path, Script::cScript& script);

    // The Lua entity's update, the debug strings, g_camera's
    // "debug_renderImpostor", the camera applied as it stood, then this
    // frame's reads. Always true.
    bool update(float time, float timeStep) override;
    // "onRender" with a drawing object for the view port; the camera unless
    // it returned false; the background quad while "Render Impostor" is on.
    void render() override;
    // Loads the group, derives the second name from a first ending in "_0",
    // and finds both textures. A group loaded already by someone else gives
    // no group: the textures are still found by name.
    void loadAssets(cFxMemoryHeap& heap) override;
    // Removes the group the impostor loaded, if any, and forgets the textures.
    void unloadAssets() override;
    // Writes the short name into g_camera's "currentCamera".
    void trigger() override;

    const cCompCamera& getCamera() const { return mCamera; }
    const cFxString<char>& getBackgroundTextureName(int i) const { return mBackgroundTextureNames[i]; }
    cHcTexture* getBackgroundTexture(int i) const { return mBackgroundTextures[i]; }
    cHcTextureGroup* getBackgroundTextureGroup() const { return mBackgroundTextureGroup; }
    const cFxVector4& getColour() const { return mColour; }

    // The folder's id, -1 until the first impostor makes it.
    static int mDebug_menu;
    static bool mDebug_isRendering;
    static cFxString<char16_t> mDebug_impostorName;
    static cFxString<char16_t> mDebug_texName[2];

protected:
    ~cImpostor() override = default;

private:
    // The folder "Impostor" of the rendering page, once in the run.
    static void initDebugMenu();

    cHcTextureGroup* mBackgroundTextureGroup = nullptr;
    cFxString<char> mBackgroundTextureGroupName;
    cFxString<char> mBackgroundTextureNames[2];
    cHcTexture* mBackgroundTextures[2] = {nullptr, nullptr};
    cFxVector4 mColour;
    cCompCamera mCamera;
};

} // namespace Entity
