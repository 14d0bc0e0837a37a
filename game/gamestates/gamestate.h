// The gamestate interface: every screen of the game is a gamestate living in
// one layer of the gamestate manager, rendered in the passes of its mask.
#pragma once

namespace Gamestate
{

class cGamestateMngr;

enum eGamestate : int
{
    eGamestate_alwaysOn = 0,
    eGamestate_epilepsyConfig = 1,
    eGamestate_strapusage = 2,
    eGamestate_bootup = 3,
    eGamestate_title = 4,
    eGamestate_attract = 5,
    eGamestate_gameWon = 6,
    eGamestate_cutscene = 7,
    eGamestate_explore = 8,
    eGamestate_combat = 9,
    eGamestate_luaGamestate = 10,
    eGamestate_hostGamestate = 11,
    eGamestate_pausedGamestate = 12,
    eGamestate_wiiLotCheck = 13,
    eGamestate_count = 14,
    // Results of the home-button overlay's update only.
    eGamestate_returnToMenu = 16,
    eGamestate_reset = 17,
    // No change; also marks a layer with nothing requested.
    eGamestate_none = 18,
};

enum eLayer : int
{
    eLayer_alwaysOn = 0,
    eLayer_host = 1,
    eLayer_main = 2,
    eLayer_paused = 3,
    eLayer_spare = 4,
    eLayer_count = 5,
};

// One bit each, rendered from 2 up to 512 in every display pass.
enum eRenderPass : int
{
    eRenderPass_first = 2,
    eRenderPass_fixedScreens = 8,
    eRenderPass_luaGamestates = 16,
    eRenderPass_notices = 256,
    eRenderPass_debug = 512,
    eRenderPass_last = 512,
};

// The name of a gamestate type; "INVALID" for a value that names none.
const char* getTypeAsString(int type);

class iGamestate
{
public:
    // Registers the new state in the manager's slot for its type; from then
    // on the manager owns it.
    iGamestate(cGamestateMngr& manager, eGamestate type, eLayer layer, int renderPassMask);
    virtual ~iGamestate();
    iGamestate(const iGamestate&) = delete;
    iGamestate& operator=(const iGamestate&) = delete;

    virtual void main_begin() = 0;
    // The state this layer takes next: its own type or eGamestate_none to stay.
    virtual eGamestate main_update(float simTime, float dt) = 0;
    virtual void main_render(eRenderPass pass) = 0;
    virtual void main_end() = 0;
    virtual bool isNormal() const { return isActive(); }

    eGamestate getType() const { return mType; }
    eLayer getLayer() const { return mLayer; }
    int getRenderPass() const { return mRenderPassMask; }
    cGamestateMngr& getGameStateManager() const { return mManager; }
    bool isActive() const;

private:
    cGamestateMngr& mManager;
    eGamestate mType;
    eLayer mLayer;
    int mRenderPassMask;
};

// A gamestate whose screen logic is not there (yet): it begins, ends and
// renders nothing and always stays.
class cIdleGamestate : public iGamestate
{
public:
    using iGamestate::iGamestate;

    void main_begin() override {}
    eGamestate main_update(float, float) override { return getType(); }
    void main_render(eRenderPass) override {}
    void main_end() override {}
};

} // namespace Gamestate
