// Host only: per-frame input for the remote host layer, as text (FORMAT.md
// beside this file). A replay feeds the host layer frame by frame, so that a
// headless run repeats exactly; a recorder writes what a run fed, so a
// played session becomes a replay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/kpad/kpad.h"

// What one channel holds for the host layer.
struct sInputReplayState
{
    uint32_t deviceType = WPAD_DEV_NONE; // WPAD_DEV_NONE: empty channel
    uint32_t records = 3;                // records per read
    KPADStatus live{};

    bool operator==(const sInputReplayState& other) const;
};

// The default of every channel: what WPADHostReset leaves there.
sInputReplayState inputReplayDefaultState(int32_t channel);
// The host layer's present state of a channel.
sInputReplayState inputReplayHostState(int32_t channel);
// Makes the host layer hold that state (connecting or emptying the channel,
// with its callback, when that changes).
void inputReplayApply(int32_t channel, const sInputReplayState& state);

class cInputRecorder;

class cInputReplay
{
public:
    cInputReplay() = default;
    cInputReplay(const cInputReplay&) = delete;
    cInputReplay& operator=(const cInputReplay&) = delete;
    ~cInputReplay();

    // Reads a whole replay. False, with "line N: why" in error, at the first
    // line that cannot be understood or that the machine has no memory left
    // for; nothing is kept then.
    bool parse(const char* text, size_t size, std::string& error);
    // The same from a file, read a line at a time; errors read "PATH:N: why"
    // or "cannot read the input file PATH: why".
    bool load(const char* path, std::string& error);

    // Feeds the host layer the states of that frame; frames are asked for in
    // increasing order (a frame passed over is applied late, never lost).
    // Each change applied is also written to the recorder, when there is one.
    void applyFrame(uint32_t frame, cInputRecorder* recorder = nullptr);
    size_t getStepCount() const { return mStepCount; }
    uint32_t getLastFrame() const { return mStepCount == 0 ? 0 : mSteps[mStepCount - 1].frame; }

    struct sStep
    {
        uint32_t frame;
        int32_t channel;
        sInputReplayState state;
    };

private:
    void take(sStep* steps, size_t count);

    // The C library's memory, not the program's heaps: a replay is as long
    // as the user made it, and the game's heaps hold only what the game
    // itself would hold on the console.
    sStep* mSteps = nullptr;
    size_t mStepCount = 0;
    size_t mNext = 0;
};

class cInputRecorder
{
public:
    ~cInputRecorder();
    // Starts a replay file; false with the reason in error.
    bool open(const char* path, std::string& error);
    // Writes a line for each channel whose host state changed since the last
    // line written (or since the defaults), for that frame.
    void recordFrame(uint32_t frame);
    // Writes the line for one change of a channel made in that frame (a
    // replay's line), so that changes within a frame are kept in their order:
    // a channel filled and emptied again within one frame still runs its
    // callback twice when the recording is replayed.
    void recordChange(uint32_t frame, int32_t channel, const sInputReplayState& state);
    void close();

    // The line for a change of a channel's state (no line end), empty when
    // nothing changed.
    static std::string formatLine(uint32_t frame, int32_t channel, const sInputReplayState& before,
                                  const sInputReplayState& after);

private:
    FILE* mFile = nullptr;
    sInputReplayState mWritten[WPAD_CHANNELS];
};
