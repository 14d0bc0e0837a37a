// Numbers of the event project format (FORMAT.md), shared by the reader and
// the authoring tool.
#pragma once

#include <cstdint>

namespace snd
{

constexpr uint32_t kProjectMagic = 0x31564546; // "FEV1"
constexpr uint32_t kProjectMinVersion = 0x00070000;
constexpr uint32_t kProjectMaxVersion = 0x003A0000;
// A project given from memory may be no longer than this.
constexpr uint32_t kProjectMaxMemoryLength = 52428800;
// The most instance memory a project may ask for: no more than a project
// itself may take.
constexpr uint32_t kProjectMaxInstanceMemory = kProjectMaxMemoryLength;
// Categories and groups nest at most this deep.
constexpr uint32_t kProjectMaxNesting = 64;

// The version from which a field is present (or read as it is now).
constexpr uint32_t kVersionEntryReserved = 0x00080000;
constexpr uint32_t kVersionPriority = 0x000C0000;
constexpr uint32_t kVersionWeight = 0x000E0000;
constexpr uint32_t kVersionLimitBehaviour = 0x00100000;
constexpr uint32_t kVersionWaveformWeight = 0x00110000;
constexpr uint32_t kVersionBankSecondValue = 0x00140000;
constexpr uint32_t kVersionReverbs = 0x00150000;
constexpr uint32_t kVersionUserProperties = 0x00170000;
constexpr uint32_t kVersionProjectName = 0x00190000;
constexpr uint32_t kVersionReverbLF = 0x001C0000;
constexpr uint32_t kVersionCategoryPlaybacks = 0x00290000;
constexpr uint32_t kVersionPropertyRecords = 0x002E0000; // and the instance memory size
constexpr uint32_t kVersionMusic = 0x002F0000;
constexpr uint32_t kVersionChunkIdentifiers = 0x00300000; // from here not reversed
constexpr uint32_t kVersionReserved = 0x00320000;
constexpr uint32_t kVersionKindWord = 0x00340000;
constexpr uint32_t kVersionEventBlock = 0x003A0000;

// The kind of event every file before kVersionKindWord holds, and the only one
// played: an event built from layers of sound references.
constexpr uint32_t kEventKindLayered = 8;
constexpr uint32_t kEventKindMask = 0xFF;
constexpr uint32_t kEventBlockSize = 16;
// Sound references of one event, all layers together.
constexpr uint32_t kEventMaxSounds = 16;

// Bank record: bit 0 of the first value streams the bank's Vorbis samples.
constexpr uint32_t kBankRecordStreamed = 1u << 0;

enum : uint32_t
{
    kLimitTakeOldest = 0,
    kLimitFail = 1,
};

enum : uint32_t
{
    kPlayRandom = 0,
    kPlaySequential = 1,
    kPlayProgramChooses = 2,
};

enum : uint32_t
{
    kEntryWaveform = 0,
    kEntryOscillator = 1,
    kEntrySilence = 2,
    kEntryProgram = 3,
};

enum : uint32_t
{
    kShapeSine = 0,
    kShapeSquare = 1,
    kShapeSaw = 2,
    kShapeTriangle = 3,
    kShapeNoise = 4,
};

enum : uint32_t
{
    kUserPropertyInt = 0,
    kUserPropertyFloat = 1,
    kUserPropertyString = 2,
};

// Theme flags: after its last segment the theme starts again.
constexpr uint32_t kThemeLoops = 1u << 0;

// Music chunk identifiers as read from files of kVersionChunkIdentifiers on
// (the four characters in order); older files hold them byte-reversed.
constexpr uint32_t chunkId(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}
constexpr uint32_t kChunkComposition = chunkId("comp");
constexpr uint32_t kChunkSegments = chunkId("sgms");
constexpr uint32_t kChunkScenes = chunkId("scns");
constexpr uint32_t kChunkParameters = chunkId("prms");
constexpr uint32_t kChunkTimelines = chunkId("tlns");
constexpr uint32_t kChunkLinks = chunkId("lnks");
constexpr uint32_t kChunkCues = chunkId("cues");
constexpr uint32_t kChunkThemes = chunkId("thms");
constexpr uint32_t kChunkHeaderSize = 8;

constexpr uint32_t reverseBytes(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

} // namespace snd
