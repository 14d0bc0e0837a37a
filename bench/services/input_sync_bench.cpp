// One frame of input for four remotes with 16 status records each: the
// controller update (channels, gestures, rumble) and the Lua mirror
// g_inputManager; beside it, the same fields written with plain Lua calls
// into tables built beforehand, in the same script. The mirror is meant to
// cost at most twice the plain writes.

#include <benchmark/benchmark.h>

#include <memory>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "foundation/memory/memory_config.h"
#include "game/script/script.h"
#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad_host.h"
#include "render/display/display_manager.h"
#include "services/input/input_manager.h"

namespace
{

const char* const kKeyMapFields[] = {
    "isScreenPointerValid", "cursorCoordinatesAreValid", "isCursorOnScreen", "button_left", "button_right",
    "button_down", "button_up", "button_plus", "button_2", "button_1", "button_b", "button_a", "button_minus",
    "button_home", "button_z", "button_c", "action_lunge", "action_180", "action_rollleft", "action_rollright",
    "action_rollleft2", "action_rollright2", "action_action1", "action_action2", "action_action3", "action_pause",
    "action_lungePad2", "action_lungeNunchuk"};
const char* const kPairFields[] = {"cursor", "cursorPosition", "cursorAccData", "action_steering"};
const char* const kNumberFields[] = {"cursorRotation", "cursorAccSpeed"};
const char* const kBoardFields[] = {
    "isBalanceBoardConnected", "isBalanceBoardStillSettingUp", "isAcurateWeightReadingValid",
    "frontLeftWeight_lastUpdate", "frontRightWeight_lastUpdate", "backLeftWeight_lastUpdate",
    "backRightWeight_lastUpdate", "frontLeftWeight_avg2Secs", "frontRightWeight_avg2Secs",
    "backLeftWeight_avg2Secs", "backRightWeight_avg2Secs", "acurateWeightReading"};

struct sFixture
{
    sFixture()
    {
        // The game's heap configuration, not the foundation's default: the
        // script's Lua heaps are among its heaps.
        volatile auto configure = &hcConfigureMemory;
        (void)configure;
        hcBaseEnsureMemoryInitialised();
        // The display size is written straight into the singleton's fields rather than through an
        // init call; 640 × 448 is the screen size the input code reads.
        cHcDisplayManager::mSingleInstance.mWidth = 640;
        cHcDisplayManager::mSingleInstance.mHeight = 448;
        WPADHostReset();
        KPADInit();
        // Each of the four channels gets a nunchuk and a resting record with a valid pointer
        // spread across x: channel 0 at -0.5, 1 at -0.25, 2 at 0 and 3 at 0.25, all at y 0.1. Each
        // channel then delivers 16 status records per frame.
        for (int32_t channel = 0; channel < 4; ++channel)
        {
            WPADHostConnect(channel, WPAD_DEV_NUNCHUK);
            KPADStatus record = WPADHostRestingRecord();
            record.pointer = {0.25f * float(channel) - 0.5f, 0.1f};
            record.pointerValid = 1;
            record.buttons = 0x0800;
            WPADHostSetLive(channel, record);
            WPADHostSetRecordsPerFrame(channel, 16);
        }
        // The order matters: the manager is initialised after the remotes exist, the script before
        // the first mirror, and one frame is updated and mirrored before any timing starts.
        cInputManager::init();
        script = std::make_unique<Script::cScript>("input bench");
        cInputManager::update(0.0f, 1.0f / 60.0f);
        cInputManager::syncLuaInputManager(*script);
    }
    // The fixture is a function-local static, so this reset runs once, at program exit.
    ~sFixture() { cInputManager::testReset(); }

    std::unique_ptr<Script::cScript> script;
};

sFixture& fixture()
{
    // Built on first use and shared by both benchmarks, so the plain writes use the same Lua state
    // as the mirror.
    static sFixture instance;
    return instance;
}

void BM_InputFrameAndMirror(benchmark::State& state)
{
    sFixture& f = fixture();
    // Each iteration passes the current time and a fixed 1/60 s step, then advances the time by
    // that step, as in a 60 Hz game loop.
    float time = 0.0f;
    for (auto _ : state)
    {
        cInputManager::update(time, 1.0f / 60.0f);
        cInputManager::syncLuaInputManager(*f.script);
        time += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_InputFrameAndMirror);

// The reference: the same tables made once, then each frame the same fields
// written into them with lua_pushboolean / lua_pushnumber and lua_setfield.
void BM_PlainLuaWritesOfTheSameFields(benchmark::State& state)
{
    sFixture& f = fixture();
    lua_State* L = f.script->getLuaState();
    const int top = lua_gettop(L);
    // Per pad, tables[pad][0] takes every key-map and number field and tables[pad][1] and [2] take
    // the button fields; pairs holds four tables per pad for x, y and z. Each table is anchored in
    // the registry and fetched with lua_rawgeti.
    int tables[4][3];
    int pairs[4][4];
    lua_newtable(L);
    const int board = luaL_ref(L, LUA_REGISTRYINDEX);
    for (int pad = 0; pad < 4; ++pad)
    {
        for (int& table : tables[pad])
        {
            lua_newtable(L);
            table = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        for (int& pair : pairs[pad])
        {
            lua_newtable(L);
            pair = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    // The booleans alternate every frame, so each write changes the stored value.
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        // Each pad writes 28 + 2 + 4 × 3 + 2 × 13 + 12 = 80 fields, so a frame makes 320
        // lua_setfield calls.
        for (int pad = 0; pad < 4; ++pad)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, tables[pad][0]);
            for (const char* name : kKeyMapFields)
            {
                lua_pushboolean(L, flip);
                lua_setfield(L, -2, name);
            }
            for (const char* name : kNumberFields)
            {
                lua_pushnumber(L, 1.5f);
                lua_setfield(L, -2, name);
            }
            lua_pop(L, 1);
            for (int pair = 0; pair < 4; ++pair)
            {
                lua_rawgeti(L, LUA_REGISTRYINDEX, pairs[pad][pair]);
                for (const char* axis : {"x", "y", "z"})
                {
                    lua_pushnumber(L, 2.0f);
                    lua_setfield(L, -2, axis);
                }
                lua_pop(L, 1);
            }
            // Indices 3 to 15 of kKeyMapFields are the thirteen names from button_left to
            // button_c.
            for (int edges = 1; edges < 3; ++edges)
            {
                lua_rawgeti(L, LUA_REGISTRYINDEX, tables[pad][edges]);
                for (int i = 3; i < 16; ++i)
                {
                    lua_pushboolean(L, flip);
                    lua_setfield(L, -2, kKeyMapFields[i]);
                }
                lua_pop(L, 1);
            }
            // The single board table is written once per pad, so its 12 fields are set four times
            // a frame.
            lua_rawgeti(L, LUA_REGISTRYINDEX, board);
            for (const char* name : kBoardFields)
            {
                lua_pushnumber(L, 3.0f);
                lua_setfield(L, -2, name);
            }
            lua_pop(L, 1);
        }
    }
    // This restores the stack height saved before the tables were made.
    lua_settop(L, top);
}
BENCHMARK(BM_PlainLuaWritesOfTheSameFields);

} // namespace
