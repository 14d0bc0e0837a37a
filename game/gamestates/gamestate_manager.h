// The gamestate manager: one current gamestate per layer, switched a frame
// after a state names its successor; the home-button overlay; the "not
// available" icon of a refused home-button press; and the message shown while
// a required remote is missing.
#pragma once

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"

class cHcTextureGroup;

namespace Gamestate
{

class cGamestateMngr
{
public:
    static constexpr float kIconDuration = 1.5f;
    static constexpr float kBlinkHalfPeriod = 0.5f;

    cGamestateMngr();
    // Deletes every state (only the fatal stop's tidy-up destroys the manager).
    ~cGamestateMngr();
    cGamestateMngr(const cGamestateMngr&) = delete;
    cGamestateMngr& operator=(const cGamestateMngr&) = delete;

    void addState(iGamestate* state);
    void setFirstState(eGamestate state, eLayer layer);
    void update(float simTime);
    void render();
    bool isActive(eGamestate state) const;

    iGamestate* getState(eGamestate state) const;
    iGamestate* getCurrent(eLayer layer) const { return mCurrent[layer]; }
    iGamestate* getOverlay() const { return mOverlay; }
    iGamestate* getAlwaysOn() const { return mStates[eGamestate_alwaysOn]; }
    iGamestate* getBootup() const { return mStates[eGamestate_bootup]; }
    iGamestate* getExplore() const { return mStates[eGamestate_explore]; }
    iGamestate* getTitle() const { return mStates[eGamestate_title]; }

    static void onHomeButtonPressed(int channel);
    bool activateWiiHomeMenu();
    void activateNoHomeMenuIcon();
    void setDisplayNoHomeMenuIcon(bool display) { mShowNoHomeMenuIcon = display; }
    void lockHomeMenu();
    void unlockHomeMenu();
    bool isHomeMenuLocked() const { return mHomeMenuLocked; }
    void updateNoHomeMenuIcon(float dt);
    void renderNoHomeMenuIcon();
    bool isNoHomeMenuIconShown() const { return mIconShown; }
    // The icon's alpha at its timer now; 0 when it is not drawn.
    float getNoHomeMenuIconAlpha() const;

    void loadLotCheckResources();
    void unLoadLotCheckResources();

    void testWiiMoteConnections(float dt);
    void renderDisconnectionOverlay(eRenderPass pass);
    cFxString<char16_t> constructDisconnectionMessageString() const;
    bool areAllControllersConnected() const { return mAllControllersConnected; }
    bool isBlinkOn() const { return mBlink; }

private:
    void updateGameStates(float simTime, float dt);

    iGamestate* mStates[eGamestate_count] = {};
    iGamestate* mOverlay = nullptr;
    iGamestate* mCurrent[eLayer_count] = {};
    eGamestate mRequested[eLayer_count] = {eGamestate_none, eGamestate_none, eGamestate_none, eGamestate_none,
                                           eGamestate_none};
    float mLastSimTime = 0.0f;
    int mHomeMenuLockCount = 0;
    bool mHomeMenuLocked = false;
    bool mShowNoHomeMenuIcon = false;
    cHcTextureGroup* mHomeButtonTextures = nullptr;
    const char* mIconTextureName = "homemenunotavailable";
    float mIconX = 540.0f;
    float mIconY = 32.0f;
    float mIconWidth = 56.0f;
    float mIconHeight = 56.0f;
    float mIconTimer = 0.0f;
    bool mIconShown = false;
    bool mAllControllersConnected = true;
    unsigned short mConnectionFlags = 0;
    bool mBlink = false;
    float mBlinkTimer = 0.0f;
};

} // namespace Gamestate

// The one manager; appInit creates it, the fatal stop's tidy-up deletes it.
extern Gamestate::cGamestateMngr* gGamestateMngr;
