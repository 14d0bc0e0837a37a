// All player input: the controller interface, the key values and the static
// input manager, which owns the controllers, updates the current one once a
// frame, forwards rumble and picking, and mirrors the input into Lua.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector3.h"
#include "foundation/maths/vector4.h"
#include "foundation/text/string.h"

class cUserPickManager;
struct lua_State;

namespace Entity
{
class cCamera;
class iLevelContext;
class iEntityOwner;
} // namespace Entity
namespace Script
{
class cScript;
}

// One key asked of a controller: the remote's own button bits (0x1 to
// 0x8000), then game actions derived from buttons and motion.
enum eWiiKeyMap : uint32_t
{
    eWiiKey_Left = 0x00000001,
    eWiiKey_Right = 0x00000002,
    eWiiKey_Down = 0x00000004,
    eWiiKey_Up = 0x00000008,
    eWiiKey_Plus = 0x00000010,
    eWiiKey_2 = 0x00000100,
    eWiiKey_1 = 0x00000200,
    eWiiKey_B = 0x00000400,
    eWiiKey_A = 0x00000800,
    eWiiKey_Minus = 0x00001000,
    eWiiKey_Z = 0x00002000,
    eWiiKey_C = 0x00004000,
    eWiiKey_Home = 0x00008000,
    eWiiKey_Action2 = 0x00010000,
    eWiiKey_LungeNunchuk = 0x00020000,
    eWiiKey_Lunge = 0x00080000,
    eWiiKey_180 = 0x00100000,
    eWiiKey_RollLeft = 0x00200000,
    eWiiKey_RollRight = 0x00400000,
    eWiiKey_Action1 = 0x00800000,
    eWiiKey_Pause = 0x01000000,
    eWiiKey_LungePad2 = 0x10000000,
    eWiiKey_Action3 = 0x20000000,
    eWiiKey_RollLeft2 = 0x40000000,
    eWiiKey_RollRight2 = 0x80000000,
};

// A slot of the manager's controller table.
enum eWiiControllerKnownType : int
{
    eWiiController_none0 = 0,
    eWiiController_wiiOne = 1, // cInputControllerWiiOne
    eWiiController_none2 = 2,
    eWiiController_none3 = 3,
    eWiiController_none4 = 4,
    eWiiController_wii = 5, // cInputControllerWii
    eWiiController_count = 6,
};

// A controller: pads are remote channels 0 to 3. The defaults are those of
// a controller that does not answer the question.
class iInputController
{
public:
    virtual bool init() { return true; }
    virtual void tidyup() {}
    virtual void update(float time, float dt) = 0;
    virtual bool isKeyDown(eWiiKeyMap key, unsigned int pad) const = 0;
    virtual bool isKeyJustPressed(eWiiKeyMap key, unsigned int pad) const = 0;
    virtual bool isKeyJustReleased(eWiiKeyMap key, unsigned int pad) const = 0;
    virtual float getXAcc(unsigned int pad) const = 0;
    virtual float getYAcc(unsigned int pad) const = 0;
    virtual void getRawAcc(cFxVector3& out, unsigned int pad) const;
    virtual float GetAccSpeed(unsigned int) const { return 0.0f; }
    virtual float GetAccValue(unsigned int) const { return 0.0f; }
    virtual bool isConnected(unsigned int pad) const { return pad == 0; }
    virtual bool isActive(unsigned int) const { return true; }
    virtual void disconectController(unsigned int) const {}
    virtual void disableConnectionToChannel(unsigned int, bool) const {}
    virtual bool isChannelDisabled(unsigned int) const { return false; }
    virtual bool setWiiMoteActive(int pad, bool active) = 0;
    virtual bool setWiiMoteRequired(int pad, bool required) = 0;
    virtual bool setBalanceBoardInUse(bool inUse) = 0;
    virtual bool checkConnections(float, unsigned short&) { return true; }
    virtual int getCursorScreenX(bool& valid, unsigned int pad) const = 0;
    virtual int getCursorScreenY(bool& valid, unsigned int pad) const = 0;
    virtual void GetRotation(cFxVector2& out, unsigned int pad) const = 0;
    virtual bool isBalanceBoardConnected() = 0;
    virtual bool setBoardZeroPoint() = 0;
    virtual bool hasBoardCompletedSetup() = 0;
    virtual void calculateWeightOnWholeBoard() = 0;
    virtual bool isBoardWeightCalcDone() = 0;
    virtual float getBoardAcurateWeight() = 0;
    virtual float getBoardFrontLeftWeight() = 0;
    virtual float getBoardFrontRightWeight() = 0;
    virtual float getBoardBackLeftWeight() = 0;
    virtual float getBoardBackRightWeight() = 0;
    virtual float getBoardFrontLeftAvgWeight() = 0;
    virtual float getBoardFrontRightAvgWeight() = 0;
    virtual float getBoardBackLeftAvgWeight() = 0;
    virtual float getBoardBackRightAvgWeight() = 0;
    virtual bool isBoardOutOfBattery() = 0;
    virtual bool isWeightOnBoard() = 0;
    virtual bool isScreenPointerValid(unsigned int pad) const = 0;
    virtual cFxString<char> getName(unsigned int pad) const = 0;
    virtual void setRumble(float duration, float onTime, float offTime, int priority, unsigned int pad) = 0;
    virtual void enableBalanceBoardWeightWarningMessage() {}
    virtual void disableBalanceBoardWeightWarningMessage() {}
    virtual void checkForInputStateChange() {}
    virtual ~iInputController() = default;
};

class cInputManager
{
public:
    using tHomeButtonCallback = void (*)(int pad);
    static constexpr int kPads = 4;

    // Makes both controllers, takes channels 1 to 3 out of play, starts the
    // channel library and the pick manager, and makes the four-remote
    // controller current. False (no current controller) when a start fails.
    static bool init();
    static bool isInited() { return mIsInited; }
    // Makes a requested controller current, then updates the current one.
    static void update(float time, float dt);
    // Asks for the controller of a slot (eWiiControllerKnownType); it becomes
    // current at the next update. A slot without a controller leaves none.
    static void changeInputController(int knownType);
    static iInputController* getCurrentInputControllerPtr() { return mCurrentController; }

    static void onHomeButtonPressed(int pad);
    static void setOnHomeButtonPressedCallback(tHomeButtonCallback callback);
    static void setRumble(float duration, float onTime, float offTime, int priority, int pad);
    static bool hasAnyControllerPressedButton(eWiiKeyMap key);
    static bool hasAnyControllerJustPressedButton(eWiiKeyMap key);
    // Stops every remote's motor on the channels themselves (boards and
    // unknown devices are left alone).
    static void stopAllPadsRumble();
    // True when every required remote is there; otherwise the reason bits go
    // to mask. True, mask untouched, without a current controller.
    static bool testWiimoteConnections(float dt, unsigned short& mask);

    // Picking (cUserPickManager), with the level's script added.
    static cFxString<char> getPickedEntityName(Entity::cCamera& camera, Entity::iLevelContext& level, int x, int y);
    static cFxString<char> getPickedEntityNameWithValidScreenPointer(Entity::cCamera& camera,
                                                                     Entity::iLevelContext& level);
    static cFxString<char> getPickedEntityNameWithoutValidScreenPointer(Entity::iLevelContext& level);
    static void setMainCamera(Entity::cCamera* camera);
    static void calculateVectorsForCursorPosition(Entity::cCamera& camera, Entity::iLevelContext& level);
    static bool transformWorldPositionToScreenSpace(const Entity::cCamera& camera, const cFxVector4& position,
                                                    cFxVector2& out);
    static cUserPickManager& getUserPickManager();

    static float getXAxisTriggerThreshold() { return mXAxisTriggerThreshold; }
    static float getXAxisAcceptThreshold() { return mXAxisAcceptThreshold; }
    static float getXAxisMaxTime() { return mXAxisMaxTime; }
    static float getZAxisTriggerThreshold() { return mZAxisTriggerThreshold; }
    static float getZAxisAcceptThreshold() { return mZAxisAcceptThreshold; }
    static float getZAxisMaxTime() { return mZAxisMaxTime; }

    // Which presses and releases a mirror carries.
    enum eMirrorEdges
    {
        // Those of the last input update: the mirror a level writes at the
        // end of its update, which its scripts read in the next frame.
        eMirror_withEdges,
        // None: the mirror of a script whose level did not run since its
        // last one (a gamestate becoming current), the keys and pointers as
        // they stand. The presses of this frame reach it in the next one
        // with its level's own mirror, so none is seen twice.
        eMirror_heldOnly,
    };
    // The Lua mirror "g_inputManager", once a frame with the level's script.
    static void syncLuaInputManager(Script::cScript& script, eMirrorEdges edges = eMirror_withEdges);
    // The same on a Lua state; what syncLuaInputManager runs.
    static void syncLuaInputManager(lua_State* state, eMirrorEdges edges = eMirror_withEdges);

    // Balance-board copies for the debug menu, written by the mirror.
    static float mLastFrontLeftWeight;
    static float mLastFrontRightWeight;
    static float mLastBackLeftWeight;
    static float mLastBackRightWeight;
    static float mLastTotalWeight;
    static float mLastFrontLeftAvgWeight;
    static float mLastFrontRightAvgWeight;
    static float mLastBackLeftAvgWeight;
    static float mLastBackRightAvgWeight;
    static float mLastAverageWeight;

    // Test support: back to the state before init (controllers freed, no
    // callback, the mirror's first-run look-up pending); and a controller of
    // the test's own put in a slot and made current at once (not owned).
    static void testReset();
    static void testInstallController(int knownType, iInputController* controller);

private:
    static void syncLuaController(lua_State* state, int pad, eMirrorEdges edges);
    static void syncLuaControllerBalanceBoard(lua_State* state);

    static iInputController* mInputControllers[eWiiController_count];
    static iInputController* mCurrentController;
    // Asked for by levels as they are built on the background worker.
    static std::atomic<iInputController*> mTargetController;
    static bool mIsInited;
    static float mXAxisTriggerThreshold;
    static float mXAxisAcceptThreshold;
    static float mXAxisMaxTime;
    static float mZAxisTriggerThreshold;
    static float mZAxisAcceptThreshold;
    static float mZAxisMaxTime;
    static tHomeButtonCallback mOnHomeButtonCallBack;
    static bool mOwnsControllers[eWiiController_count];
    static bool mGestureSettingsLooked;
};

// A button held to answer a question on screen (a held A acknowledges a
// flash error). A pad that already held it when the question appeared was
// answering what came before: it counts only once it has let the button go
// and holds it again. Any other pad's hold counts at once, a tap (held in
// one update) too.
class cButtonAnswer
{
public:
    explicit cButtonAnswer(eWiiKeyMap key) : mKey(key) { ask(); }
    // The question appears (again): the pads holding the button now wait
    // for its release.
    void ask();
    // Asked after each update (a release it does not see is not seen):
    // whether a pad holds the button that has let it go since the question
    // appeared, or did not hold it then.
    bool isAnswered();

private:
    eWiiKeyMap mKey;
    // One bit per pad still holding the button from before the question.
    unsigned int mHeldBefore = 0;
};
