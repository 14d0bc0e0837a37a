// The remotes for the input tests: the host layer reset and started, the
// display 640 x 448, and records built field by field.
#pragma once

#include <gtest/gtest.h>

#include "platform/kpad/kpad.h"
#include "platform/wpad/wpad_host.h"
#include "render/display/display_manager.h"
#include "services/input/cursor.h"
#include "services/input/input_manager.h"

class InputTest : public ::testing::Test
{
public:
    // Also for fixtures of other kinds that run the input manager.
    static void startInput()
    {
        cInputManager::testReset();
        Cursor::testReset();
        WPADHostReset();
        KPADInit();
        cHcDisplayManager::mSingleInstance.mWidth = 640;
        cHcDisplayManager::mSingleInstance.mHeight = 448;
    }
    static void stopInput()
    {
        cInputManager::testReset();
        Cursor::testReset();
        WPADHostReset();
    }

protected:
    void SetUp() override { startInput(); }
    void TearDown() override { stopInput(); }

    // A remote at rest on the channel, with these buttons held.
    static KPADStatus held(uint32_t buttons)
    {
        KPADStatus record = WPADHostRestingRecord();
        record.buttons = buttons;
        return record;
    }
    static KPADStatus pointingAt(float x, float y)
    {
        KPADStatus record = WPADHostRestingRecord();
        record.pointer = {x, y};
        record.pointerValid = 1;
        return record;
    }
    static void setLive(int32_t channel, const KPADStatus& record) { WPADHostSetLive(channel, record); }
};
