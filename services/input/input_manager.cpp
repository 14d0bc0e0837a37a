/*
 * Holds the input controllers in static slots and forwards game queries to the one currently
 * selected. Controller switches are written to the atomic target and applied only at the start of
 * update. A switch requested mid-frame, even from inside a controller's own update, therefore
 * takes effect next frame. init creates and owns the two remote controllers, the test hooks can
 * install unowned ones, and deletion consults mOwnsControllers. Picking calls go through the
 * function-static cUserPickManager and need the level's script.
 */
#include "services/input/input_manager.h"

#include "entities/level_context.h"
#include "services/debug/debug_menu.h"
#include "services/input/input_controller_wii.h"
#include "services/input/remote_channel.h"
#include "services/input/user_pick_manager.h"

// Indexed by controller kind; slots with no controller stay null.
iInputController* cInputManager::mInputControllers[eWiiController_count] = {};
iInputController* cInputManager::mCurrentController = nullptr;
// Pending selection, copied into mCurrentController at the start of update.
std::atomic<iInputController*> cInputManager::mTargetController{nullptr};
bool cInputManager::mIsInited = false;
float cInputManager::mXAxisTriggerThreshold = 0.0f;
float cInputManager::mXAxisAcceptThreshold = 0.0f;
float cInputManager::mXAxisMaxTime = 0.0f;
float cInputManager::mZAxisTriggerThreshold = 0.0f;
float cInputManager::mZAxisAcceptThreshold = 0.0f;
float cInputManager::mZAxisMaxTime = 0.0f;
cInputManager::tHomeButtonCallback cInputManager::mOnHomeButtonCallBack = nullptr;
// True for slots whose controller this class allocated and must delete.
bool cInputManager::mOwnsControllers[eWiiController_count] = {};
float cInputManager::mLastFrontLeftWeight = 0.0f;
float cInputManager::mLastFrontRightWeight = 0.0f;
float cInputManager::mLastBackLeftWeight = 0.0f;
float cInputManager::mLastBackRightWeight = 0.0f;
float cInputManager::mLastTotalWeight = 0.0f;
float cInputManager::mLastFrontLeftAvgWeight = 0.0f;
float cInputManager::mLastFrontRightAvgWeight = 0.0f;
float cInputManager::mLastBackLeftAvgWeight = 0.0f;
float cInputManager::mLastBackRightAvgWeight = 0.0f;
float cInputManager::mLastAverageWeight = 0.0f;

// Default for controllers without raw acceleration: the zero vector.
void iInputController::getRawAcc(cFxVector3& out, unsigned int) const
{
    out = cFxVector3(0.0f, 0.0f, 0.0f);
}

cUserPickManager& cInputManager::getUserPickManager()
{
    // Built on first use and shared by all picking calls; testReset replaces it by assignment.
    static cUserPickManager manager;
    return manager;
}

bool cInputManager::init()
{
    // init may run again. Previously owned controllers are deleted first, and installed test
    // controllers are only dropped.
    for (int slot = 0; slot < eWiiController_count; ++slot)
    {
        if (mOwnsControllers[slot])
            delete mInputControllers[slot];
        mInputControllers[slot] = nullptr;
        mOwnsControllers[slot] = false;
    }
    mInputControllers[eWiiController_wiiOne] = new cInputControllerWiiOne();
    mInputControllers[eWiiController_wii] = new cInputControllerWii();
    mOwnsControllers[eWiiController_wiiOne] = mOwnsControllers[eWiiController_wii] = true;
    for (iInputController* controller : mInputControllers)
    {
        if (controller == nullptr)
            continue;
        controller->init();
        // Only remote 1 is in play at the start.
        for (unsigned int pad = 1; pad < kPads; ++pad)
        {
            controller->disconectController(pad);
            controller->disableConnectionToChannel(pad, true);
        }
    }
    // On failure init returns false with the controllers already created and initialised, but
    // before selecting one or setting mIsInited.
    if (!zIziVavizoVidOvi::init() || !getUserPickManager().init())
        return false;
    // The full controller is set both as current and as target, so the first update keeps it.
    mCurrentController = mInputControllers[eWiiController_wii];
    mTargetController = mCurrentController;

    // The float items of the two folders are registered disabled, so the
    // page shows the folders only.
    const int page = Debug::menuAddPage(u"Wii Balance Board Weights", true);
    Debug::menuAddFolder(page, u"Immediate", true);
    Debug::menuAddFolder(page, u"Average", true);

    mIsInited = true;
    return true;
}

void cInputManager::update(float time, float dt)
{
    // A requested switch takes effect here, and a null target skips controller updates for the
    // frame.
    mCurrentController = mTargetController.load();
    if (mCurrentController != nullptr)
        mCurrentController->update(time, dt);
}

void cInputManager::changeInputController(int knownType)
{
    // Out-of-range kinds select no controller, and so does a kind whose slot is empty.
    mTargetController =
        knownType >= 0 && knownType < eWiiController_count ? mInputControllers[knownType] : nullptr;
}

void cInputManager::onHomeButtonPressed(int pad)
{
    if (mOnHomeButtonCallBack != nullptr)
        mOnHomeButtonCallBack(pad);
}

void cInputManager::setOnHomeButtonPressedCallback(tHomeButtonCallback callback)
{
    mOnHomeButtonCallBack = callback;
}

void cInputManager::setRumble(float duration, float onTime, float offTime, int priority, int pad)
{
    if (mCurrentController != nullptr)
        mCurrentController->setRumble(duration, onTime, offTime, priority, static_cast<unsigned int>(pad));
}

bool cInputManager::hasAnyControllerPressedButton(eWiiKeyMap key)
{
    if (mCurrentController == nullptr)
        return false;
    for (unsigned int pad = 0; pad < kPads; ++pad)
        if (mCurrentController->isKeyDown(key, pad))
            return true;
    return false;
}

bool cInputManager::hasAnyControllerJustPressedButton(eWiiKeyMap key)
{
    if (mCurrentController == nullptr)
        return false;
    for (unsigned int pad = 0; pad < kPads; ++pad)
        if (mCurrentController->isKeyJustPressed(key, pad))
            return true;
    return false;
}

void cButtonAnswer::ask()
{
    // Records which pads already hold the key, one bit per pad, so a press held over from before
    // ask does not count.
    mHeldBefore = 0;
    const iInputController* controller = cInputManager::getCurrentInputControllerPtr();
    if (controller == nullptr)
        return;
    for (unsigned int pad = 0; pad < cInputManager::kPads; ++pad)
        if (controller->isKeyDown(mKey, pad))
            mHeldBefore |= 1u << pad;
}

bool cButtonAnswer::isAnswered()
{
    const iInputController* controller = cInputManager::getCurrentInputControllerPtr();
    if (controller == nullptr)
        return false;
    // A pad answers only with a fresh press: releasing clears its bit, and a press without the bit
    // set answers. E.g. if pad 0 holds A at ask, bit 0 is set and there is no answer until A is
    // released and pressed again. The bit is not set on answering, so the answer repeats while the
    // key is held.
    bool answered = false;
    for (unsigned int pad = 0; pad < cInputManager::kPads; ++pad)
    {
        if (!controller->isKeyDown(mKey, pad))
            mHeldBefore &= ~(1u << pad);
        else if ((mHeldBefore & 1u << pad) == 0)
            answered = true;
    }
    return answered;
}

void cInputManager::stopAllPadsRumble()
{
    // Goes straight to WPAD on every channel and leaves the controllers' rumble records untouched.
    for (int32_t channel = 0; channel < kPads; ++channel)
    {
        uint32_t type = WPAD_DEV_UNKNOWN;
        WPADProbe(channel, &type);
        // Only device types ordered below WPAD_DEV_BOARD get the motor stop.
        if (type < WPAD_DEV_BOARD)
            WPADControlMotor(channel, WPAD_MOTOR_STOP);
    }
}

bool cInputManager::testWiimoteConnections(float dt, unsigned short& mask)
{
    // With no controller the connections count as fine and mask is left as it is.
    return mCurrentController == nullptr || mCurrentController->checkConnections(dt, mask);
}

namespace
{
Script::cScript* levelScript(const Entity::iLevelContext& level)
{
    return level.getScript();
}
} // namespace

cFxString<char> cInputManager::getPickedEntityName(Entity::cCamera& camera, Entity::iLevelContext& level, int x, int y)
{
    Script::cScript* script = levelScript(level);
    // Without a level script the result is an empty name, and the pick manager is not asked.
    return script != nullptr ? getUserPickManager().getPickedEntityName(camera, level, *script, x, y)
                             : cFxString<char>();
}

cFxString<char> cInputManager::getPickedEntityNameWithValidScreenPointer(Entity::cCamera& camera,
                                                                         Entity::iLevelContext& level)
{
    Script::cScript* script = levelScript(level);
    // These two also return an empty name when no controller is selected.
    if (mCurrentController == nullptr || script == nullptr)
        return cFxString<char>();
    return getUserPickManager().getPickedEntityNameWithValidScreenPointer(camera, level, *script);
}

cFxString<char> cInputManager::getPickedEntityNameWithoutValidScreenPointer(Entity::iLevelContext& level)
{
    Script::cScript* script = levelScript(level);
    if (mCurrentController == nullptr || script == nullptr)
        return cFxString<char>();
    return getUserPickManager().getPickedEntityNameWithoutValidScreenPointer(level, *script);
}

void cInputManager::setMainCamera(Entity::cCamera* camera)
{
    getUserPickManager().setMainCamera(camera);
}

void cInputManager::calculateVectorsForCursorPosition(Entity::cCamera& camera, Entity::iLevelContext& level)
{
    Script::cScript* script = levelScript(level);
    // Pointer validity is read from pad 0 of the current controller.
    if (mCurrentController != nullptr && script != nullptr)
        getUserPickManager().calculateVectorsForCursorPosition(camera, *script,
                                                               mCurrentController->isScreenPointerValid(0), level);
}

bool cInputManager::transformWorldPositionToScreenSpace(const Entity::cCamera& camera, const cFxVector4& position,
                                                        cFxVector2& out)
{
    return getUserPickManager().transformWorldPositionToScreenSpace(camera, position, out);
}

void cInputManager::testReset()
{
    for (int slot = 0; slot < eWiiController_count; ++slot)
    {
        if (mOwnsControllers[slot])
            delete mInputControllers[slot];
        mInputControllers[slot] = nullptr;
        mOwnsControllers[slot] = false;
    }
    mCurrentController = nullptr;
    mTargetController = nullptr;
    mIsInited = false;
    mOnHomeButtonCallBack = nullptr;
    mGestureSettingsLooked = false;
    mLastFrontLeftWeight = mLastFrontRightWeight = mLastBackLeftWeight = mLastBackRightWeight = 0.0f;
    mLastTotalWeight = mLastAverageWeight = 0.0f;
    mLastFrontLeftAvgWeight = mLastFrontRightAvgWeight = mLastBackLeftAvgWeight = mLastBackRightAvgWeight = 0.0f;
    // Resets the shared pick manager and the pad and board statics, so the next init starts from
    // the initial state.
    getUserPickManager() = cUserPickManager();
    zIziVavizoVidOvi::mIsInitialised = false;
    cInputControllerWii::mBalanceBoardInUse = false;
}

void cInputManager::testInstallController(int knownType, iInputController* controller)
{
    if (knownType < 0 || knownType >= eWiiController_count)
        return;
    if (mOwnsControllers[knownType])
        delete mInputControllers[knownType];
    mInputControllers[knownType] = controller;
    // Installed controllers are not owned, so later resets or installs do not delete them. The
    // controller is selected at once, bypassing the next-frame switch.
    mOwnsControllers[knownType] = false;
    mCurrentController = controller;
    mTargetController = controller;
}
