#include "services/input/input_manager.h"

namespace
{

class cNoRemotes : public iInputController
{
public:
    void setWiiMoteRequired(int remote, bool required) override
    {
        if (remote >= 0 && remote < 4)
            mRequired[remote] = required;
    }
    bool isConnected(unsigned int) override { return true; }
    bool isActive(unsigned int) override { return false; }

    bool mRequired[4] = {true, false, false, false};
};

bool sInited = false;
cInputManager::tHomeButtonCallback sHomeCallback = nullptr;
unsigned short sConnectionFlags = 0;
uint32_t sJustPressed = 0;
int sUpdates = 0;
int sRumbleStops = 0;
cNoRemotes sController;

} // namespace

void cInputManager::init()
{
    sInited = true;
}

bool cInputManager::isInited()
{
    return sInited;
}

void cInputManager::update(float, float)
{
    ++sUpdates;
}

void cInputManager::setOnHomeButtonPressedCallback(tHomeButtonCallback callback)
{
    sHomeCallback = callback;
}

bool cInputManager::testWiimoteConnections(float, unsigned short& flags)
{
    if (sConnectionFlags == 0)
        return true;
    flags = sConnectionFlags;
    return false;
}

bool cInputManager::hasAnyControllerJustPressedButton(eWiiKeyMap button)
{
    return (sJustPressed & button) != 0;
}

void cInputManager::stopAllPadsRumble()
{
    ++sRumbleStops;
}

iInputController* cInputManager::getCurrentInputControllerPtr()
{
    return &sController;
}

void cInputManager::testSetConnectionFlags(unsigned short flags)
{
    sConnectionFlags = flags;
}

void cInputManager::testSetJustPressed(uint32_t buttons)
{
    sJustPressed = buttons;
}

void cInputManager::testPressHomeButton(int channel)
{
    if (sHomeCallback != nullptr)
        sHomeCallback(channel);
}

int cInputManager::testGetUpdateCount()
{
    return sUpdates;
}

int cInputManager::testGetRumbleStops()
{
    return sRumbleStops;
}

bool cInputManager::testIsRemoteRequired(int remote)
{
    return remote >= 0 && remote < 4 && sController.mRequired[remote];
}

void cInputManager::testReset()
{
    sConnectionFlags = 0;
    sJustPressed = 0;
    sUpdates = 0;
    sRumbleStops = 0;
    sController = cNoRemotes();
}
