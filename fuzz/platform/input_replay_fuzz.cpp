// Arbitrary bytes read as a replay of remote input; what reads is played
// frame by frame into the host layer and written back as a recording line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kpad/input_replay.h"
#include "platform/wpad/wpad_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WPADHostReset();
    cInputReplay replay;
    std::string error;
    if (!replay.parse(reinterpret_cast<const char*>(data), size, error))
    {
        // Every refusal names its line.
        if (error.rfind("line ", 0) != 0)
            __builtin_trap();
        return 0;
    }
    const uint32_t last = replay.getLastFrame();
    for (uint32_t frame = 0; frame <= last && frame < 64; ++frame)
        replay.applyFrame(frame);
    replay.applyFrame(last);
    for (int32_t channel = 0; channel < WPAD_CHANNELS; ++channel)
        cInputRecorder::formatLine(0, channel, inputReplayDefaultState(channel), inputReplayHostState(channel));
    return 0;
}
