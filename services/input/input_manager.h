// Input from the remotes. Stand-in: no remote is read; every required remote
// counts as connected and no button is pressed, unless a test says otherwise.
#pragma once

#include <cstdint>

enum eWiiKeyMap : uint32_t
{
    eWiiKey_Left = 1,
    eWiiKey_Right = 2,
    eWiiKey_Down = 4,
    eWiiKey_Up = 8,
    eWiiKey_Plus = 16,
    eWiiKey_2 = 256,
    eWiiKey_1 = 512,
    eWiiKey_B = 1024,
    eWiiKey_A = 2048,
    eWiiKey_Minus = 4096,
    eWiiKey_Home = 32768,
};

class iInputController
{
public:
    virtual ~iInputController() = default;
    virtual void setWiiMoteRequired(int remote, bool required) = 0;
    virtual bool isConnected(unsigned int remote) = 0;
    virtual bool isActive(unsigned int remote) = 0;
};

namespace Script
{
class cScript;
}

class cInputManager
{
public:
    using tHomeButtonCallback = void (*)(int channel);

    static void init();
    static bool isInited();
    static void update(float simTime, float dt);
    static void setOnHomeButtonPressedCallback(tHomeButtonCallback callback);
    // True when every required remote is connected; otherwise the reason
    // bits go to flags.
    static bool testWiimoteConnections(float dt, unsigned short& flags);
    static bool hasAnyControllerJustPressedButton(eWiiKeyMap button);
    static void stopAllPadsRumble();
    static iInputController* getCurrentInputControllerPtr();
    // Requests the controller set of that kind (5: four remotes) at the next
    // input update.
    static void changeInputController(int knownType);
    // Mirrors the input state into the script's global "g_inputManager".
    static void syncLuaInputManager(Script::cScript& script);

    // Test support.
    static void testSetConnectionFlags(unsigned short flags); // 0: all connected
    static void testSetJustPressed(uint32_t buttons);
    static void testPressHomeButton(int channel);
    static int testGetUpdateCount();
    static int testGetRumbleStops();
    static bool testIsRemoteRequired(int remote);
    static void testReset();
    static int testLastControllerType();
    static int testSyncCount();
};
