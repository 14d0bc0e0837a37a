// The wrist-strap notice, the first screen of the main layer: it fades in
// over 0.5 s, stays at least until 1.5 s and fades out over the last 0.5 s,
// 21 s after it began or 0.5 s after a key press, then hands the layer to
// the boot. The home menu is locked while it shows.
#pragma once

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"

class cHcTextureGroup;

namespace Gamestate
{

class cStrapUsageScreen : public iGamestate
{
public:
    static constexpr int kRenderPasses = 0x100;
    static constexpr float kFadeTime = 0.5f;
    static constexpr float kEarliestSkip = 1.5f;
    static constexpr float kFadeOutStart = 20.5f;
    static constexpr float kEnd = 21.0f;

    explicit cStrapUsageScreen(cGamestateMngr& manager, eLayer layer = eLayer_main);

    // Locks the home menu and loads the notice group of the console's
    // language ("@app:Textures\LotCheck\strapA_" and its folder name).
    void main_begin() override;
    // Any key but Z, C and HOME pressed between 1.5 s and 20.5 s starts the
    // fade-out; returns bootup once the timer reaches 21 s.
    eGamestate main_update(float simTime, float dt) override;
    void main_render(eRenderPass pass) override;
    void main_end() override;

    float getTimer() const { return mTimer; }
    // The notice's alpha at the timer now.
    float getAlpha() const;
    const char* getTextureName() const { return mTextureName.getCStr(); }

private:
    float mTimer = 0.0f;
    cHcTextureGroup* mTextures = nullptr;
    cFxString<char> mTextureName;
};

} // namespace Gamestate
