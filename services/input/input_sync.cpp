// The Lua mirror: g_inputManager = { keyMap = {[1..4] = {...}},
// keyMapJustPressed, keyMapJustReleased, balanceBoardKeyMap }, written in
// place once a frame; fields that scripts add are left alone.
#include <cstdio>
#include <type_traits>

// The Lua headers are plain C, so they are wrapped here to get C linkage for every Lua call below.
extern "C"
{
#include "lua.h"
}

#include "foundation/debug/debug_stream.h"
#include "render/display/display_manager.h"
#include "game/script/script.h"
#include "services/input/input_manager.h"
#include "services/input/roll_angle.h"

// Defined here because only the mirror reads it. It stays false until the first sync that reaches
// g_inputManager, and testReset puts it back.
bool cInputManager::mGestureSettingsLooked = false;

namespace
{

// Pairs a Lua field name with the key that is asked of the controller. Each entry becomes one
// boolean field.
struct sKeyField
{
    const char* mName;
    eWiiKeyMap mKey;
};

// The 13 buttons, in the order every table writes them.
constexpr sKeyField kButtonFields[] = {
    {"button_left", eWiiKey_Left},   {"button_right", eWiiKey_Right}, {"button_down", eWiiKey_Down},
    {"button_up", eWiiKey_Up},       {"button_plus", eWiiKey_Plus},   {"button_2", eWiiKey_2},
    {"button_1", eWiiKey_1},         {"button_b", eWiiKey_B},         {"button_a", eWiiKey_A},
    {"button_minus", eWiiKey_Minus}, {"button_home", eWiiKey_Home},   {"button_z", eWiiKey_Z},
    {"button_c", eWiiKey_C},
};

// These derived actions go only into keyMap. keyMapJustPressed and keyMapJustReleased carry
// kButtonFields alone.
constexpr sKeyField kActionFields[] = {
    {"action_lunge", eWiiKey_Lunge},           {"action_180", eWiiKey_180},
    {"action_rollleft", eWiiKey_RollLeft},     {"action_rollright", eWiiKey_RollRight},
    {"action_rollleft2", eWiiKey_RollLeft2},   {"action_rollright2", eWiiKey_RollRight2},
    {"action_action1", eWiiKey_Action1},       {"action_action2", eWiiKey_Action2},
    {"action_action3", eWiiKey_Action3},       {"action_pause", eWiiKey_Pause},
    {"action_lungePad2", eWiiKey_LungePad2},   {"action_lungeNunchuk", eWiiKey_LungeNunchuk},
};

// Pushes the table under the key of the table on top, made when the key is
// nil. A key holding anything else is reported and skipped: nothing stays
// pushed and the result is false.
template <class tKey> bool pushTable(lua_State* state, tKey key, const char* path)
{
    // lua_getfield takes only string keys, so an int key such as a pad number goes through
    // lua_pushinteger and lua_gettable. The choice is made at compile time. Either way the parent
    // table must be on top, and on success the stack ends as parent, child.
    if constexpr (std::is_same_v<tKey, int>)
    {
        lua_pushinteger(state, key);
        lua_gettable(state, -2);
    }
    else
    {
        lua_getfield(state, -1, key);
    }
    if (lua_istable(state, -1))
        return true;
    // A value that is not a table is never overwritten, so a script's own data under that name
    // survives.
    if (!lua_isnil(state, -1))
    {
        cDebugStream::outputString("g_inputManager: %s holds a %s, not a table; not written\n", path,
                                   lua_typename(state, lua_type(state, -1)));
        lua_pop(state, 1);
        return false;
    }
    // Worked stack for an int key: parent, new, key, copy, so the parent sits at -4. For a string
    // key it is parent, new, copy, with the parent at -3. The set consumes the copy, which leaves
    // the new table on top as on the found path.
    lua_pop(state, 1);
    lua_newtable(state);
    if constexpr (std::is_same_v<tKey, int>)
    {
        lua_pushinteger(state, key);
        lua_pushvalue(state, -2);
        lua_settable(state, -4);
    }
    else
    {
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, key);
    }
    return true;
}

// Expects the target table at -1. The old value of the field is replaced whatever it held, and the
// stack ends as it began.
void writeBool(lua_State* state, const char* name, bool value)
{
    lua_pushboolean(state, value);
    lua_setfield(state, -2, name);
}

void writeNumber(lua_State* state, const char* name, float value)
{
    lua_pushnumber(state, value);
    lua_setfield(state, -2, name);
}

// {x, y[, z]} in the field: made when nil, reused when a table, left alone
// when it holds anything else.
void writeVector(lua_State* state, const char* name, float x, float y, const float* z)
{
    lua_getfield(state, -1, name);
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setfield(state, -3, name);
    }
    if (lua_istable(state, -1))
    {
        writeNumber(state, "x", x);
        writeNumber(state, "y", y);
        if (z != nullptr)
            writeNumber(state, "z", *z);
    }
    // One pop serves every branch: the table that was found, the new table (its copy went into the
    // field), or the foreign value that was left alone.
    lua_pop(state, 1);
}

void writeKeyMap(lua_State* state, const iInputController& controller, unsigned int pad)
{
    const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    bool validX = false;
    bool validY = false;
    const int x = controller.getCursorScreenX(validX, pad);
    const int y = controller.getCursorScreenY(validY, pad);
    // Both axes must be valid. If only one is, the pointer counts as invalid and the cursor
    // becomes (-1, -1). With a width of 640, x = 640 is on screen and 641 is not.
    const bool valid = validX && validY;
    // A pointer on the right or bottom edge still counts as on the screen.
    const bool onScreen = valid && x >= 0 && x <= static_cast<int>(display.mWidth) && y >= 0 &&
                          y <= static_cast<int>(display.mHeight);
    const float cursorX = valid ? static_cast<float>(x) : -1.0f;
    const float cursorY = valid ? static_cast<float>(y) : -1.0f;
    cFxVector2 rotation(0.0f, 0.0f);
    controller.GetRotation(rotation, pad);
    cFxVector3 acceleration(0.0f, 0.0f, 0.0f);
    controller.getRawAcc(acceleration, pad);

    // This is the controller's own answer, asked separately from the cursor validity above, so the
    // two fields can disagree.
    writeBool(state, "isScreenPointerValid", controller.isScreenPointerValid(pad));
    writeBool(state, "cursorCoordinatesAreValid", valid);
    // cursor and cursorPosition always hold the same two numbers.
    writeVector(state, "cursor", cursorX, cursorY, nullptr);
    writeBool(state, "isCursorOnScreen", onScreen);
    writeVector(state, "cursorPosition", cursorX, cursorY, nullptr);
    writeNumber(state, "cursorRotation", rollAngle(rotation));
    // Only this vector passes a z, so it alone gets a z field.
    writeVector(state, "cursorAccData", acceleration.x, acceleration.y, &acceleration.z);
    writeNumber(state, "cursorAccSpeed", controller.GetAccSpeed(pad));
    for (const sKeyField& field : kButtonFields)
        writeBool(state, field.mName, controller.isKeyDown(field.mKey, pad));
    for (const sKeyField& field : kActionFields)
        writeBool(state, field.mName, controller.isKeyDown(field.mKey, pad));
    // action_steering takes the controller's X and Y acceleration readings and has no z.
    writeVector(state, "action_steering", controller.getXAcc(pad), controller.getYAcc(pad), nullptr);
}

} // namespace

void cInputManager::syncLuaInputManager(Script::cScript& script, eMirrorEdges edges)
{
    syncLuaInputManager(script.getLuaState(), edges);
}

void cInputManager::syncLuaInputManager(lua_State* state, eMirrorEdges edges)
{
    // Nothing is touched when there is no controller or no state, so scripts keep the values of
    // the last sync.
    if (mCurrentController == nullptr || state == nullptr)
        return;
    // The saved top is restored at the end, whatever pushTable left behind, so no early return
    // inside has to balance the stack.
    const int top = lua_gettop(state);
    // g_inputManager is reached through the global _G. If a script has replaced _G with something
    // other than a table, nothing is written.
    lua_getfield(state, LUA_GLOBALSINDEX, "_G");
    if (lua_istable(state, -1) && pushTable(state, "g_inputManager", "g_inputManager"))
    {
        // The board table is written inside the pad loop. It takes no pad, so each of the four
        // passes writes the same readings.
        for (int pad = 0; pad < kPads; ++pad)
        {
            syncLuaController(state, pad, edges);
            if (!mGestureSettingsLooked)
            {
                // Looked up once and never used.
                mGestureSettingsLooked = true;
                lua_getfield(state, -1, "gestureSettings");
                lua_pop(state, 1);
            }
            syncLuaControllerBalanceBoard(state);
        }
    }
    lua_settop(state, top);
}

void cInputManager::syncLuaController(lua_State* state, int pad, eMirrorEdges edges)
{
    // The index order matters: 0 gets the full keyMap, 1 gets just-pressed edges and 2 gets
    // just-released edges.
    static const char* const kTables[3] = {"keyMap", "keyMapJustPressed", "keyMapJustReleased"};
    const iInputController& controller = *mCurrentController;
    for (int table = 0; table < 3; ++table)
    {
        // A failed pushTable leaves nothing pushed, so continuing without a pop keeps the stack
        // balanced.
        if (!pushTable(state, kTables[table], kTables[table]))
            continue;
        char path[40];
        // The path is used only in the report. The longest, "keyMapJustReleased[4]", fits the 40
        // bytes.
        std::snprintf(path, sizeof path, "%s[%d]", kTables[table], pad + 1);
        // Lua tables here are one-based: pad 0 is written to keyMap[1].
        if (pushTable(state, pad + 1, path))
        {
            if (table == 0)
                writeKeyMap(state, controller, static_cast<unsigned int>(pad));
            else
                for (const sKeyField& field : kButtonFields)
                    writeBool(
                        state, field.mName,
                        edges == eMirror_withEdges &&
                            (table == 1
                                 ? controller.isKeyJustPressed(field.mKey, static_cast<unsigned int>(pad))
                                 : controller.isKeyJustReleased(field.mKey, static_cast<unsigned int>(pad))));
            // The first pop drops the pad table and the second the named table, leaving
            // g_inputManager on top for the next name.
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
}

void cInputManager::syncLuaControllerBalanceBoard(lua_State* state)
{
    if (!pushTable(state, "balanceBoardKeyMap", "balanceBoardKeyMap"))
        return;
    // Non-const because the board getters are not const.
    iInputController& controller = *mCurrentController;
    writeBool(state, "isBalanceBoardConnected", controller.isBalanceBoardConnected());
    // The completed answer itself, whatever the name says.
    writeBool(state, "isBalanceBoardStillSettingUp", controller.hasBoardCompletedSetup());
    writeBool(state, "isAcurateWeightReadingValid", controller.isBoardWeightCalcDone());
    // Each corner is read once, so the Lua fields and the debug copies below hold the same values.
    const float frontLeft = controller.getBoardFrontLeftWeight();
    const float frontRight = controller.getBoardFrontRightWeight();
    const float backLeft = controller.getBoardBackLeftWeight();
    const float backRight = controller.getBoardBackRightWeight();
    const float frontLeftAvg = controller.getBoardFrontLeftAvgWeight();
    const float frontRightAvg = controller.getBoardFrontRightAvgWeight();
    const float backLeftAvg = controller.getBoardBackLeftAvgWeight();
    const float backRightAvg = controller.getBoardBackRightAvgWeight();
    writeNumber(state, "frontLeftWeight_lastUpdate", frontLeft);
    writeNumber(state, "frontRightWeight_lastUpdate", frontRight);
    writeNumber(state, "backLeftWeight_lastUpdate", backLeft);
    writeNumber(state, "backRightWeight_lastUpdate", backRight);
    writeNumber(state, "frontLeftWeight_avg2Secs", frontLeftAvg);
    writeNumber(state, "frontRightWeight_avg2Secs", frontRightAvg);
    writeNumber(state, "backLeftWeight_avg2Secs", backLeftAvg);
    writeNumber(state, "backRightWeight_avg2Secs", backRightAvg);
    writeNumber(state, "acurateWeightReading", controller.getBoardAcurateWeight());
    // The board table is popped before the copies are stored, which puts g_inputManager back on
    // top for the next pad.
    lua_pop(state, 1);

    mLastFrontLeftWeight = frontLeft;
    mLastFrontRightWeight = frontRight;
    mLastBackLeftWeight = backLeft;
    mLastBackRightWeight = backRight;
    // This is the sum of the four corners in a fixed addition order. For example, 10 + 12 + 11 + 9
    // gives 42.
    mLastTotalWeight = ((frontRight + frontLeft) + backLeft) + backRight;
    mLastFrontLeftAvgWeight = frontLeftAvg;
    mLastFrontRightAvgWeight = frontRightAvg;
    mLastBackLeftAvgWeight = backLeftAvg;
    mLastBackRightAvgWeight = backRightAvg;
    // This is likewise the sum of the four corner averages with no division. For example, four
    // averages of 10 give 40.
    mLastAverageWeight = ((frontRightAvg + frontLeftAvg) + backLeftAvg) + backRightAvg;
}
