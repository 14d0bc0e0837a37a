// Numbers of the sound bank format (FORMAT.md), shared by the reader and the
// authoring tool.
#pragma once

#include <cstdint>

namespace snd
{

constexpr uint32_t kBankHeaderSize4 = 48; // "FSB4"
constexpr uint32_t kBankHeaderSize3 = 24; // "FSB3"
constexpr uint32_t kBankMinVersion = 0x00030001;
constexpr uint32_t kSampleHeaderSize = 80;
constexpr uint32_t kCompactSampleHeaderSize = 8;
constexpr uint32_t kSampleNameSize = 30;

// Bank header flags.
constexpr uint32_t kBankFlagRefused = 1u << 0;
constexpr uint32_t kBankFlagCompactHeaders = 1u << 1;

// Sample mode bits.
constexpr uint32_t kSampleLoop = 1u << 1;
constexpr uint32_t kSamplePcm16 = 1u << 4;
constexpr uint32_t kSampleVorbis = 1u << 8;
constexpr uint32_t kSampleBlocks36 = 1u << 22;
constexpr uint32_t kSampleExtraData = 1u << 25;

} // namespace snd
