#include "game/input_source.h"

#include <memory>

#include "platform/kpad/input_replay.h"

namespace
{
std::unique_ptr<cInputReplay> sReplay;
std::unique_ptr<cInputRecorder> sRecorder;
uint32_t sFrame = 0;
} // namespace

bool startInputSource(const char* replayPath, const char* recordPath, std::string& error)
{
    sFrame = 0;
    if (replayPath != nullptr)
    {
        sReplay = std::make_unique<cInputReplay>();
        if (!sReplay->load(replayPath, error))
        {
            sReplay.reset();
            return false;
        }
    }
    if (recordPath != nullptr)
    {
        sRecorder = std::make_unique<cInputRecorder>();
        if (!sRecorder->open(recordPath, error))
        {
            sRecorder.reset();
            return false;
        }
    }
    return true;
}

void beginInputFrame()
{
    // A replay's changes are recorded one by one, as it made them; then
    // whatever else changed the remotes this frame (the window, or the game
    // emptying a channel in a connect callback).
    if (sReplay != nullptr)
        sReplay->applyFrame(sFrame, sRecorder.get());
    if (sRecorder != nullptr)
        sRecorder->recordFrame(sFrame);
    ++sFrame;
}

void stopInputSource()
{
    sReplay.reset();
    sRecorder.reset();
}
