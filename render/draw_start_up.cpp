/*
 * Keeps the draw layer's frame clocks. hcDrawBeginFirstFrame stamps the start tick, then each
 * hcDrawUpdate measures the ticks since the last stamp, clamps that time and stamps again. It then
 * advances the draw clock, the frame counter and, unless held, the simulation clock.
 * hcDrawLoadShaders loads the standard shader group and records that it is loaded.
 */
#include "render/draw_start_up.h"

#include "render/shaders/shader.h"

OSTick gHcFrameStartTick = 0;
float gHcFrameTime = 0.0f;
float gHcFrameRate = 0.0f;
float gHcAverageFrameRate = 0.0f;
float gHcDrawTime = 0.0f;
uint32_t gHcDrawFrameNo = 0;
float gHcSimulationTime = 0.0f;
bool gHcDrawShadersLoaded = false;

const char* gApplicationName = "game";

void hcDrawLoadShaders()
{
    cHcShader::loadGroup("Data/shaders", "StandardWii");
    gHcDrawShadersLoaded = true;
}

void hcDrawBeginFirstFrame()
{
    gHcFrameStartTick = OSGetTick();
}

void hcDrawUpdate(bool hold)
{
    const OSTick now = OSGetTick();
    // The signed difference of the 32-bit ticks stays right across a wrap.
    const int32_t elapsed = static_cast<int32_t>(now - gHcFrameStartTick);
    float frameTime = static_cast<float>(elapsed) / static_cast<float>(OS_TIMER_CLOCK);
    gHcFrameStartTick = OSGetTick();

    // A 0.25 s stall counts as 0.1 s, a rate of 10.
    if (frameTime > 0.1f)
        frameTime = 0.1f;
    else if (frameTime < 0.01f)
        frameTime = 0.01f;
    gHcFrameTime = frameTime;
    gHcFrameRate = 1.0f / frameTime;
    gHcAverageFrameRate =
        gHcAverageFrameRate == 0.0f ? gHcFrameRate : (gHcAverageFrameRate + gHcFrameRate) * 0.5f;

    gHcDrawTime += frameTime;
    ++gHcDrawFrameNo;
    if (!hold)
        gHcSimulationTime += frameTime;
}
