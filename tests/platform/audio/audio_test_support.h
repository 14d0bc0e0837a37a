// Fixtures of the audio stand-in's tests: projects and banks built with the
// authoring tool's writers, a disc folder to hold the banks, an event system
// on a stepped output whose frames are kept, and messages kept instead of
// printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_host.h"
#include "platform/audio/fmod.h"
#include "platform/audio/format/bank_format.h"
#include "platform/dvd/dvd.h"
#include "tools/audio/sound_model.h"

namespace audiotest
{

using namespace AudioTool;

// A mono 16-bit sample of constant value (or a ramp when `ramp`).
inline sBankSample pcmSample(const std::string& name, uint32_t frames, uint32_t rate = 48000, int16_t value = 16000,
                             bool loop = false, bool ramp = false)
{
    // The header and the data are built together: mLengthSamples comes from frames, and the data
    // holds two bytes per frame, so 480 frames take 960 bytes.
    sBankSample sample;
    sample.mName = name;
    // The loop flag is ORed onto the PCM16 coding, so a looping sample still has only that one
    // coding.
    sample.mMode = snd::kSamplePcm16 | (loop ? snd::kSampleLoop : 0);
    sample.mFrequency = rate;
    sample.mChannels = 1;
    sample.mLengthSamples = frames;
    // The loop end is the index of the last frame, so a 480-frame sample loops over frames 0 to
    // 479.
    sample.mLoopEnd = frames - 1;
    sample.mData.resize(frames * 2);
    for (uint32_t f = 0; f < frames; ++f)
    {
        // A ramp stores each frame's own index, so frame 300 reads back as 300; otherwise every
        // frame holds value.
        const int16_t v = ramp ? static_cast<int16_t>(f) : value;
        // The low byte comes first, then the high byte of the value taken as unsigned, so a
        // negative sample keeps its bit pattern.
        sample.mData[2 * f] = static_cast<uint8_t>(v);
        sample.mData[2 * f + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return sample;
}

inline sBankSample sineSample(const std::string& name, uint32_t frames, double frequency, double amplitude,
                              uint32_t rate = 48000)
{
    // pcmSample fills the header fields (mono, PCM16, not looping), and then every frame's data is
    // overwritten.
    sBankSample sample = pcmSample(name, frames, rate);
    for (uint32_t f = 0; f < frames; ++f)
    {
        // One cycle every rate / frequency frames, scaled so that an amplitude of 1.0 peaks at
        // 32767; 6.283185307179586 is 2π.
        const long v = std::lround(std::sin(6.283185307179586 * frequency * f / rate) * 32767.0 * amplitude);
        sample.mData[2 * f] = static_cast<uint8_t>(v);
        sample.mData[2 * f + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return sample;
}

inline sBank bank(const std::string& name, std::vector<sBankSample> samples)
{
    sBank b;
    b.mName = name;
    b.mSamples = std::move(samples);
    return b;
}

// The sound has a single entry that points at sample sampleIndex of the named bank, and its wave
// name repeats the sound's name.
inline sDefinition waveSound(const std::string& name, const std::string& bankName, uint32_t sampleIndex)
{
    sDefinition d;
    d.mName = name;
    sEntry entry;
    entry.mType = 0;
    entry.mWaveName = name;
    entry.mBankName = bankName;
    entry.mSampleIndex = sampleIndex;
    d.mEntries.push_back(entry);
    return d;
}

inline sEvent event(const std::string& name, std::vector<uint32_t> sounds, uint32_t category = 0)
{
    sEvent e;
    e.mName = name;
    e.mCategory = category;
    // Four instances unless a test lowers it; the event-length test reads this 4 back through
    // getInfo.
    e.mMaxInstances = 4;
    // A single layer holding the sounds' indices, which the tests give as positions in the
    // project's mDefinitions.
    e.mLayers.push_back(std::move(sounds));
    return e;
}

// A temporary disc root holding files; the default disc again afterwards.
class cDisc
{
public:
    cDisc()
    {
        // mkdtemp replaces the X's in this buffer with the name of the folder it made; if it
        // fails, the root falls back to /tmp.
        char path[] = "/tmp/audio_test_XXXXXX";
        mRoot = mkdtemp(path) != nullptr ? path : "/tmp";
        // From here the disc calls read files under this folder.
        DVDSetDiscRoot(mRoot.c_str());
    }
    ~cDisc()
    {
        // Any drive status a test forced is cleared, and the disc goes back to its default root
        // before the folder is deleted; removal errors are ignored.
        DVDTestClearDriveStatus();
        DVDSetDiscRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(mRoot + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // New files need the disc's entry table read again.
        DVDSetDiscRoot(mRoot.c_str());
    }
    // Each bank is written as its name plus .fsb.
    void writeBanks(const sProject& project) const
    {
        for (const sBank& b : project.mBanks)
            write(b.mName + ".fsb", writeBank(b));
    }
    const std::string& root() const { return mRoot; }

private:
    std::string mRoot;
};

// Messages from the stand-in, kept for the test to look at.
class cReports
{
public:
    cReports()
    {
        // Only one cReports collects at a time: the report function receives only the line, so
        // keep finds its object through this static slot.
        instance() = this;
        AudioHostSetReportFunction(keep);
    }
    ~cReports()
    {
        // The function is unset before the slot is cleared, so a message at this point finds
        // either this object or nothing.
        AudioHostSetReportFunction(nullptr);
        instance() = nullptr;
    }
    std::string all()
    {
        std::lock_guard lock(mLock);
        return mText;
    }
    void clear()
    {
        std::lock_guard lock(mLock);
        mText.clear();
    }

private:
    static cReports*& instance()
    {
        static cReports* current = nullptr;
        return current;
    }
    // Lines are appended as they come, with no separator added; the lock is needed because all()
    // and clear() may run alongside.
    static void keep(const char* line)
    {
        if (cReports* r = instance())
        {
            std::lock_guard lock(r->mLock);
            r->mText += line;
        }
    }
    std::mutex mLock;
    std::string mText;
};

// A stepped output whose frames are kept (interleaved stereo).
class cCapture
{
public:
    cCapture()
    {
        sAudioHostSettings settings;
        // The capture sink hands each block to keep, with this object as the user pointer, instead
        // of playing it.
        settings.sink = eAudioHostSink::capture;
        settings.capture = keep;
        settings.captureUser = this;
        AudioHostOpen(settings);
    }
    // Closing the host here means the capture must outlive any event system built after it, so the
    // tests declare it first.
    ~cCapture() { AudioHostClose(); }
    // Steps and returns the frames of this step only.
    std::vector<int16_t> step(uint32_t frames)
    {
        // The size is read before the step so that only what this step appended is returned;
        // step(256) gives 512 values, left and right interleaved.
        const size_t before = size();
        AudioHostStep(frames);
        std::lock_guard lock(mLock);
        return std::vector<int16_t>(mFrames.begin() + static_cast<std::ptrdiff_t>(before), mFrames.end());
    }
    size_t size()
    {
        std::lock_guard lock(mLock);
        return mFrames.size();
    }

private:
    static void keep(const int16_t* frames, uint32_t count, void* user)
    {
        cCapture& c = *static_cast<cCapture*>(user);
        std::lock_guard lock(c.mLock);
        // count is in frames, and each frame is two int16 values for stereo.
        c.mFrames.insert(c.mFrames.end(), frames, frames + count * 2);
    }
    std::mutex mLock;
    std::vector<int16_t> mFrames;
};

inline int peak(const std::vector<int16_t>& samples)
{
    // Returns the largest absolute value; taking abs in int keeps -32768 from overflowing.
    int p = 0;
    for (int16_t s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

// An initialised event system reading banks from the disc root.
class cSystem
{
public:
    explicit cSystem(int channels = 32)
    {
        // EXPECT rather than ASSERT lets the constructor carry on; a failed create leaves mSystem
        // null, which the guard below and the destructor check.
        EXPECT_EQ(FMOD_EventSystem_Create(&mSystem), FMOD_OK);
        if (mSystem != nullptr)
        {
            EXPECT_EQ(mSystem->init(channels, 0, nullptr), FMOD_OK);
            mSystem->setMediaPath("");
        }
    }
    ~cSystem()
    {
        if (mSystem != nullptr)
            mSystem->release();
    }
    FMOD::EventSystem* operator->() const { return mSystem; }
    FMOD::EventSystem* get() const { return mSystem; }

    FMOD_RESULT load(const std::vector<uint8_t>& bytes, FMOD::EventProject** project = nullptr)
    {
        FMOD_EVENT_LOADINFO info = {};
        info.size = 24;
        // The bytes are a project image held in memory, not a path, and their length travels in
        // the load info.
        info.loadFromMemoryLength = static_cast<unsigned int>(bytes.size());
        FMOD::EventProject* loaded = nullptr;
        const FMOD_RESULT result = mSystem->load(reinterpret_cast<const char*>(bytes.data()), &info, &loaded);
        // The project handle is passed back only when the caller asks for it; the result is
        // returned either way for the test to check.
        if (project != nullptr)
            *project = loaded;
        return result;
    }
    FMOD::Event* event(const char* path, FMOD_EVENT_MODE mode = FMOD_EVENT_DEFAULT)
    {
        FMOD::Event* e = nullptr;
        // On failure the path is added to the test's message and null is returned.
        EXPECT_EQ(mSystem->getEvent(path, mode, &e), FMOD_OK) << path;
        return e;
    }
    FMOD::EventCategory* category(const char* name)
    {
        FMOD::EventCategory* c = nullptr;
        EXPECT_EQ(mSystem->getCategory(name, &c), FMOD_OK) << name;
        return c;
    }

private:
    FMOD::EventSystem* mSystem = nullptr;
};

// Records the callbacks an event receives.
struct sCallbackLog
{
    std::vector<int> mTypes;
    std::vector<int> mCounts; // type 10: the entry count asked about
    int mAnswer = 0;          // type 10: the index given back

    // The event system calls this with the log as user data, and every callback's type is recorded
    // in arrival order.
    static FMOD_RESULT record(FMOD_EVENT*, FMOD_EVENT_CALLBACKTYPE type, void* param1, void* param2, void* user)
    {
        sCallbackLog& log = *static_cast<sCallbackLog*>(user);
        log.mTypes.push_back(type);
        if (type == FMOD_EVENT_CALLBACKTYPE_CHOOSE_ENTRY)
        {
            // For choose-entry, param1 points at the number of entries and the index written
            // through param2 is the one to play; the answer goes back unchecked, so tests can give
            // out-of-range values.
            log.mCounts.push_back(*static_cast<int*>(param1));
            *static_cast<int*>(param2) = log.mAnswer;
        }
        return FMOD_OK;
    }
};

} // namespace audiotest
