// One frame of 2D drawing as the frame loop draws it, for the tests that
// look at its pixels.
#pragma once

#include <cstdint>

#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "services/graphics/graphics_2d.h"

// Draws content into one frame on a grey clear colour, the 2D state reset
// first in every pass; the frame shows once the next one starts, so two go.
template <typename tDraw> void drawFrame2D(tDraw&& content)
{
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    draw.mClearColour = cHcColour(0.5f, 0.5f, 0.5f, 1);
    for (int frame = 0; frame < 2; ++frame)
    {
        draw.beginScene();
        for (uint32_t pass = 0; pass < display.mPassCount; ++pass)
        {
            display.beginPass();
            Graphics::resetRenderStates();
            if (frame == 1)
                content();
        }
        draw.endScene();
        if (frame == 0)
            draw.submitScene();
    }
}
