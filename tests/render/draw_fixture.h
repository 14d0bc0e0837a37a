// A fresh draw interface over a fresh display (deterministic video clock,
// NTSC, one pass), as the frame loop has them.
#pragma once

#include <gtest/gtest.h>

#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"

// The display of every drawing test: a fresh video and graphics stand-in,
// 640 × 448 without antialiasing, one retrace a frame.
inline void startTestDisplay()
{
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager::mSingleInstance.init(nullptr, 640, 448, "test", false,
                                            cHcDisplayManager::eAntialias_None, nullptr);
    cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame = 1;
}

inline void stopTestDisplay()
{
    cHcDisplayManager::mSingleInstance.shutdown();
    VIHostReset();
}

class cDrawFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startTestDisplay();
        draw = new cHcDrawInterface();
        draw->init();
        draw->mWii.setPrimitiveProjection(0.0f, -1.0f);
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        draw->shutdown();
        delete draw;
        stopTestDisplay();
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    cHcDrawInterface* draw = nullptr;
};
