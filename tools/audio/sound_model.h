// What the sound authoring tool writes: an event project and its banks, as
// plain values. The writers turn them into the files the audio stand-in reads
// (platform/audio/FORMAT.md); the description reader fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/fmod.h"

namespace AudioTool
{

struct sBankSample
{
    std::string mName; // empty: reuses the previous sample's data (full headers only)
    uint32_t mMode = 0;
    uint32_t mFrequency = 48000;
    uint16_t mChannels = 1;
    uint32_t mLengthSamples = 0;
    uint32_t mLoopStart = 0;
    uint32_t mLoopEnd = 0;
    uint16_t mVolume = 255;
    int16_t mPan = 0;
    uint16_t mPriority = 128;
    float mMinDistance = 1.0f;
    float mMaxDistance = 10000.0f;
    uint32_t mFrequencyVariation = 0;
    uint16_t mVolumeVariation = 0;
    uint16_t mPanVariation = 0;
    std::vector<uint8_t> mExtra; // decoder data after the first 80 header bytes
    std::vector<uint8_t> mData;
};

struct sBank
{
    std::string mName;
    bool mFsb4 = true;
    bool mCompact = false;
    bool mStreamed = false; // the project's bank record streams its Vorbis samples
    uint32_t mVersion = 0x00040000;
    uint32_t mFlags = 0; // besides the compact bit
    std::vector<sBankSample> mSamples;
};

struct sCategory
{
    std::string mName;
    float mVolume = 1.0f;
    float mPitch = 0.0f;
    uint32_t mMaxPlaybacks = 0;
    uint32_t mBehaviour = 1;
    std::vector<sCategory> mChildren;
};

struct sUserProperty
{
    std::string mName;
    uint32_t mType = 0; // 0 int, 1 float, 2 string
    uint32_t mBits = 0; // int or float bits
    std::string mText;
};

struct sEvent
{
    std::string mName;
    uint32_t mKindWord = 8;
    float mVolume = 1.0f;
    float mPitch = 0.0f;
    uint32_t mPriority = 128;
    uint32_t mMaxInstances = 1;
    uint32_t mLimitBehaviour = 0; // 0 take the oldest away, 1 fail
    bool m3D = false;
    float mMinDistance = 1.0f;
    float mMaxDistance = 10000.0f;
    uint32_t mCategory = 0; // depth-first index in the project's category tree
    std::vector<std::vector<uint32_t>> mLayers; // sound definition indexes
};

struct sGroup
{
    std::string mName;
    std::vector<sUserProperty> mProperties;
    std::vector<sGroup> mGroups;
    std::vector<sEvent> mEvents;
};

struct sEntry
{
    uint32_t mType = 0; // 0 waveform, 1 oscillator, 2 silence, 3 supplied by the program
    uint32_t mWeight = 100;
    std::string mWaveName;
    std::string mBankName;
    uint32_t mSampleIndex = 0;
    uint32_t mShape = 0;
    uint32_t mFrequency = 0;
};

struct sDefinition
{
    std::string mName;
    uint32_t mPlayMode = 0; // 0 random, 1 sequential, 2 the program chooses
    float mVolume = 1.0f;
    std::vector<sEntry> mEntries;
};

struct sReverb
{
    std::string mName;
    FMOD_REVERB_PROPERTIES mProperties = {};
};

struct sSegment
{
    uint32_t mId = 0;
    std::string mBankName;
    uint32_t mSampleIndex = 0;
};

struct sTheme
{
    uint32_t mId = 0;
    bool mLoops = false;
    std::vector<uint32_t> mSegments;
};

struct sCue
{
    uint32_t mId = 0;
    std::string mName;
    uint32_t mTheme = 0;
};

struct sProject
{
    uint32_t mVersion = 0x003A0000;
    std::string mName;
    uint32_t mInstanceMemory = 0;
    std::vector<sBank> mBanks;
    sCategory mRoot{"master", 1.0f, 0.0f, 0, 1, {}};
    std::vector<sGroup> mGroups;
    std::vector<sDefinition> mDefinitions;
    std::vector<sReverb> mReverbs;
    std::vector<sSegment> mSegments;
    std::vector<sTheme> mThemes;
    std::vector<sCue> mCues;
};

// The file images.
std::vector<uint8_t> writeProject(const sProject& project);
std::vector<uint8_t> writeBank(const sBank& bank);

} // namespace AudioTool
