#include "game/gamestates/always_on.h"

#include <atomic>

#include "entities/effects/particle_manager.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/script/script.h"
#include "platform/os/reset.h"
#include "services/debug/debug_menu.h"
#include "services/debug/memory_report.h"
#include "services/refcount/ref_count.h"
#include "services/text/language.h"

namespace Gamestate
{

namespace
{
std::atomic<bool> sResetPressed{false};
std::atomic<bool> sPowerPressed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
bool sDiskIconShouldUpdate = true;
bool sDiskIconShouldDisplay = true;
} // namespace

cAlwaysOn::cAlwaysOn(cGamestateMngr& manager)
    : cIdleGamestate(manager, eGamestate_alwaysOn, eLayer_alwaysOn, kRenderPasses),
      mParticleMngr(new Effects::cParticleMngr_quembra())
{
}

cAlwaysOn::~cAlwaysOn()
{
    delete mParticleMngr;
    mParticleMngr = nullptr;
}

void cAlwaysOn::main_begin()
{
    RefCount::init();
    Debug::menuInit();
    cBootup::startLoading();
}

eGamestate cAlwaysOn::main_update(float simTime, float dt)
{
    Language::debug_processLanguageChange(mEntityMngr);
    Debug::menuUpdate(simTime, dt);
    mMegabytesFree = Debug::getMegabytesFree();
    return getType();
}

void cAlwaysOn::main_render(eRenderPass pass)
{
    if (pass == eRenderPass_debug)
        Debug::menuRender();
}

void cAlwaysOn::lockHomeMenu()
{
    getGameStateManager().lockHomeMenu();
}

void cAlwaysOn::unlockHomeMenu()
{
    getGameStateManager().unlockHomeMenu();
}

void cAlwaysOn::main_end()
{
    Debug::menuDeinit();
    RefCount::deinit();
}

void cAlwaysOn::resetCallback()
{
    sResetPressed.store(true);
    Script::stopRunningScripts();
}

void cAlwaysOn::powerCallback()
{
    sPowerPressed.store(true);
    Script::stopRunningScripts();
}

bool cAlwaysOn::isResetPressed()
{
    return sResetPressed.load();
}

bool cAlwaysOn::isPowerPressed()
{
    return sPowerPressed.load();
}

void cAlwaysOn::processResetAndPowerButtons(bool)
{
    if (sPowerPressed.load())
        OSShutdownSystem();
    if (sResetPressed.load())
        OSRestart(0);
}

void cAlwaysOn::checkDisc(float) {}

void cAlwaysOn::async_loadSaveGame(void* alwaysOn)
{
    static_cast<cAlwaysOn*>(alwaysOn)->getSaveMngr().load();
}

void cAlwaysOn::setDiskIconShouldUpdate(bool update)
{
    sDiskIconShouldUpdate = update;
}

bool cAlwaysOn::getDiskIconShouldUpdate()
{
    return sDiskIconShouldUpdate;
}

void cAlwaysOn::setDiskIconShouldDisplay(bool display)
{
    sDiskIconShouldDisplay = display;
}

bool cAlwaysOn::getDiskIconShouldDisplay()
{
    return sDiskIconShouldDisplay;
}

void cAlwaysOn::testClearButtons()
{
    sResetPressed.store(false);
    sPowerPressed.store(false);
}

} // namespace Gamestate
