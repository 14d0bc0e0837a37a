// Controllers, pointer picking, the balance board, rumble and the home-menu
// lock of the module `Lua`: each asks the input manager's current
// controller, with players counted from 1 in scripts and from 0 natively.
#include <cmath>

extern "C"
{
#include "lua.h"
}

#include "entities/camera/camera.h"
#include "entities/level_context.h"
#include "foundation/maths/vector3.h"
#include "scriptapi/level_lookup.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"
#include "scriptapi/runtime/tolua.h"
#include "services/input/input_manager.h"

namespace Lua
{

namespace
{

// Names the level's entity list that the pointer functions search for cameras.
const cFxString<char> kCameras("g_cameras");

// The controller for a script's player 1 to 4, or null (nothing then
// reaches past the four channels).
iInputController* controllerFor(int player)
{
    // The player number only gates the range. The same current controller serves every player, and
    // callers pass player - 1 to pick its channel.
    if (player < 1 || player > cInputManager::kPads)
        return nullptr;
    return cInputManager::getCurrentInputControllerPtr();
}

iInputController* boardController()
{
    // The board has no player, so no range check applies.
    return cInputManager::getCurrentInputControllerPtr();
}

float length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// The field of the table at `table` when it is a number, else `fallback`.
float numberField(lua_State* L, int table, const char* name, float fallback)
{
    lua_getfield(L, table, name);
    // Strings and other non-numbers also give the fallback, with no conversion.
    const float value = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : fallback;
    lua_pop(L, 1);
    return value;
}

void setNumberField(lua_State* L, int table, const char* name, float value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, table, name);
}

// The level and the first camera of its "g_cameras" list.
struct sPickContext
{
    Entity::iLevelContext* mLevel = nullptr;
    Entity::cCamera* mCamera = nullptr;
};

// The record is fetched before any string is made: a state without one
// raises a Lua error, which unwinds past C++ destructors.
sPickContext pickContext(lua_State* L, const char* caller, const char* camera = "")
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    sPickContext context;
    // Without a level no camera is searched. Callers test only mCamera, which is set only when
    // mLevel is.
    context.mLevel = levelContextOf(*record);
    if (context.mLevel != nullptr)
        context.mCamera = findCamera(*record, kCameras, camera, caller);
    return context;
}

} // namespace

bool isControllerConnected(int player)
{
    iInputController* controller = controllerFor(player);
    // Script player 1 is channel 0, and players out of range report not connected.
    return controller != nullptr && controller->isConnected(unsigned(player - 1));
}

void disconnectController(int player)
{
    if (iInputController* controller = controllerFor(player))
        controller->disconectController(unsigned(player - 1));
}

void disableConnectionChannel(int player, bool disable)
{
    if (iInputController* controller = controllerFor(player))
        controller->disableConnectionToChannel(unsigned(player - 1), disable);
}

bool setWiimoteActive(int player, bool active)
{
    iInputController* controller = controllerFor(player);
    return controller != nullptr && controller->setWiiMoteActive(player - 1, active);
}

bool setWiimoteRequired(int player, bool required)
{
    iInputController* controller = controllerFor(player);
    return controller != nullptr && controller->setWiiMoteRequired(player - 1, required);
}

bool setUseBalanceBoard(bool use)
{
    iInputController* controller = boardController();
    // Each board call returns false or does nothing when there is no current controller.
    return controller != nullptr && controller->setBalanceBoardInUse(use);
}

bool isBalanceBoardBatteryCritical()
{
    iInputController* controller = boardController();
    return controller != nullptr && controller->isBoardOutOfBattery();
}

void disableBalanceBoardWeightWarningMessage()
{
    if (iInputController* controller = boardController())
        controller->disableBalanceBoardWeightWarningMessage();
}

void enableBalanceBoardWeightWarningMessage()
{
    if (iInputController* controller = boardController())
        controller->enableBalanceBoardWeightWarningMessage();
}

void zeroPointWiiBalanceBoard(bool* connectedAndZeroed, bool* connected, bool* zeroed)
{
    iInputController* controller = boardController();
    *connected = controller != nullptr && controller->isBalanceBoardConnected();
    // The zero point is asked for even without a board.
    *zeroed = controller != nullptr && controller->setBoardZeroPoint();
    *connectedAndZeroed = *connected && *zeroed;
}

float getControllerAccelerationMagnitude(bool speed, int player)
{
    iInputController* controller = controllerFor(player);
    if (controller == nullptr)
        return 0.0f;
    // speed selects the controller's acceleration speed rather than its acceleration value.
    // Without a controller the result is 0.
    return speed ? controller->GetAccSpeed(unsigned(player - 1)) : controller->GetAccValue(unsigned(player - 1));
}

bool getControllerAccelerationState(lua_State* L, int player, int table, bool delta)
{
    // A non-table argument is reported through tolua_error, naming this function and the expected
    // type.
    if (!lua_istable(L, table))
    {
        tolua_Error err;
        err.index = table;
        err.type = "table";
        tolua_error(L, "#ferror in function 'getControllerAccelerationState'.", &err);
    }
    float acc[3] = {0.0f, 0.0f, 0.0f};
    bool ok = false;
    if (iInputController* controller = controllerFor(player))
    {
        cFxVector3 raw(0.0f, 0.0f, 0.0f);
        controller->getRawAcc(raw, unsigned(player - 1));
        // Raw axes are scaled by 0.01 and reordered: script x is -raw.x, y is -raw.z and z is
        // raw.y. Example: raw (100, 0, -200) gives (-1, 2, 0). Without a controller the zeros are
        // still written and false is returned.
        acc[0] = -0.01f * raw.x;
        acc[1] = -0.01f * raw.z;
        acc[2] = 0.01f * raw.y;
        ok = true;
    }
    // The previous values come from the same table and fall back to the current ones, so a fresh
    // table yields deltas of 0 on its first call.
    const float prev[3] = {numberField(L, table, "x", acc[0]), numberField(L, table, "y", acc[1]),
                           numberField(L, table, "z", acc[2])};
    const float diff[3] = {acc[0] - prev[0], acc[1] - prev[1], acc[2] - prev[2]};
    setNumberField(L, table, "x", acc[0]);
    setNumberField(L, table, "y", acc[1]);
    setNumberField(L, table, "z", acc[2]);
    setNumberField(L, table, "dx", diff[0]);
    setNumberField(L, table, "dy", diff[1]);
    setNumberField(L, table, "dz", diff[2]);
    const float magnitude = length(acc[0], acc[1], acc[2]);
    const float magnitudeDelta = length(diff[0], diff[1], diff[2]);
    setNumberField(L, table, "mag", magnitude);
    setNumberField(L, table, "magdelta", magnitudeDelta);
    // delta picks which vector is normalised: the change since the last call, or the current
    // value.
    const float m = delta ? magnitudeDelta : magnitude;
    const float* v = delta ? diff : acc;
    // Below a magnitude of 0.01 the direction is written as zeros. Example: a delta of (0.3, 0.4,
    // 0) has magnitude 0.5 and direction (0.6, 0.8, 0).
    const bool hasDirection = m >= 0.01f;
    setNumberField(L, table, "normx", hasDirection ? v[0] / m : 0.0f);
    setNumberField(L, table, "normy", hasDirection ? v[1] / m : 0.0f);
    setNumberField(L, table, "normz", hasDirection ? v[2] / m : 0.0f);
    return ok;
}

void setRumble(float duration, float onTime, float offTime, int priority, int player)
{
    // Unlike the controller calls, rumble goes straight to the manager by channel and needs no
    // current controller.
    if (player < 1 || player > cInputManager::kPads)
        return;
    cInputManager::setRumble(duration, onTime, offTime, priority, player - 1);
}

void calculateVectorsForCursorPosition(lua_State* L)
{
    const sPickContext context = pickContext(L, "calculateVectorsForCursorPosition");
    // mLevel is always set when mCamera is, so the camera test alone guards both dereferences.
    if (context.mCamera != nullptr)
        cInputManager::calculateVectorsForCursorPosition(*context.mCamera, *context.mLevel);
}

void setMainCamera(lua_State* L, const char* camera)
{
    const sPickContext context = pickContext(L, "setMainCamera", camera);
    // The name is compared again here. An empty name makes the lookup take the first camera, which
    // is then set only if its own name is also empty.
    if (context.mCamera != nullptr && context.mCamera->getName() == cFxString<char>(camera))
        cInputManager::setMainCamera(context.mCamera);
}

cFxString<char> getPickedEntityName(lua_State* L, int x, int y)
{
    const sPickContext context = pickContext(L, "getPickedEntityName");
    // A missing camera or level yields an empty name.
    if (context.mCamera == nullptr)
        return "";
    return cInputManager::getPickedEntityName(*context.mCamera, *context.mLevel, x, y);
}

cFxString<char> getPickedEntityNameWithValidScreenPointer(lua_State* L)
{
    const sPickContext context = pickContext(L, "getPickedEntityNameWithValidScreenPointer");
    if (context.mCamera == nullptr)
        return "";
    return cInputManager::getPickedEntityNameWithValidScreenPointer(*context.mCamera, *context.mLevel);
}

cFxString<char> getPickedEntityNameWithoutValidScreenPointer(lua_State* L)
{
    // This variant needs only the level, not a camera.
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Entity::iLevelContext* level = levelContextOf(*record);
    if (level == nullptr)
        return "";
    return cInputManager::getPickedEntityNameWithoutValidScreenPointer(*level);
}

void lockHomeMenu(lua_State* L)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    // Both the record's always-on object and the game hook must be present; otherwise nothing
    // happens.
    if (record->mAlwaysOn != nullptr && getGameHooks().mLockHomeMenu != nullptr)
        getGameHooks().mLockHomeMenu(*record->mAlwaysOn);
}

void unlockHomeMenu(lua_State* L)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    if (record->mAlwaysOn != nullptr && getGameHooks().mUnlockHomeMenu != nullptr)
        getGameHooks().mUnlockHomeMenu(*record->mAlwaysOn);
}

} // namespace Lua
