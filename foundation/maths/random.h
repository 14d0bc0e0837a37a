#pragma once

#include <atomic>
#include <cstdint>

// The program's one `rand`: a 15-bit generator (values 0 to kFxRandMax) with a
// single state that starts at seed 1, shared by every caller of the C-library
// style rand (particles, scripts, game code). cFxFastRandomNumberGenerator is a
// separate generator with a state per object.
//
// Header-only on purpose: the state is an inline variable, so libraries that
// link nothing of the engine (the particle library) still share this one
// state with the rest of the program.

inline constexpr int kFxRandMax = 32767;

namespace FxRandomDetail
{
inline constinit std::atomic<std::uint32_t> gState{1u};

constexpr std::uint32_t nextState(std::uint32_t state)
{
    return state * 214013u + 2531011u;
}
} // namespace FxRandomDetail

// The next value, 0 to kFxRandMax. Safe from any thread: concurrent callers
// each advance the state once.
inline int FxRand()
{
    std::uint32_t state = FxRandomDetail::gState.load(std::memory_order_relaxed);
    std::uint32_t next = FxRandomDetail::nextState(state);
    while (!FxRandomDetail::gState.compare_exchange_weak(state, next, std::memory_order_relaxed))
    {
        next = FxRandomDetail::nextState(state);
    }
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

// Restarts the sequence: FxSRand(1) replays it from the start of the program.
inline void FxSRand(unsigned int seed)
{
    FxRandomDetail::gState.store(seed, std::memory_order_relaxed);
}
