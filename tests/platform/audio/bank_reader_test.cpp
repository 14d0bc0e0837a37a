// Sound banks: both header sizes, the header flags, compact sample headers,
// unnamed samples, the guards against data and fields that do not fit, and
// a sample's length as the event reports it.
#include <cstring>

#include "platform/audio/format/bank_reader.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tools/audio/tone.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace audiotest;

// Holds one read's outcome: the result code, the reader's reason text, and the contents it built,
// which the test must free.
struct sBankRead
{
    FMOD_RESULT mResult;
    std::string mWhy;
    snd::sBankContents mContents;
};

// Reads the bytes from a buffer of their own size, so that a read past the
// end is a fault the address sanitizer sees; frees nothing.
sBankRead readBytes(std::vector<uint8_t>& bytes, bool streamed = false)
{
    // shrink_to_fit asks for the capacity to match the size, so no slack lies past the last byte.
    bytes.shrink_to_fit();
    sBankRead read;
    char why[256];
    read.mResult = snd::readBank(bytes.data(), bytes.size(), streamed, read.mContents, why, sizeof why);
    read.mWhy = why;
    return read;
}

// Writes value little-endian at byte offset at, overwriting a field in place; at + 4 must lie
// within the vector.
void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The three mono samples have 10, 20 and 30 frames, and their data hold 100, 200 and 300, so each
// sample's first value shows whose data it points at. Together their data take 20 + 40 + 60 = 120
// bytes.
sBank threeSamples(bool fsb4, bool compact)
{
    sBank b = bank("b", {pcmSample("one", 10, 48000, 100), pcmSample("two", 20, 48000, 200),
                         pcmSample("three", 30, 48000, 300)});
    b.mFsb4 = fsb4;
    b.mCompact = compact;
    return b;
}

// Copies the first two bytes of the sample's PCM as one int16.
int16_t firstValue(const snd::sSample& sample)
{
    int16_t v;
    std::memcpy(&v, sample.pcm, 2);
    return v;
}

TEST(AudioBankTest, HeadersFlagsAndSampleHeaders)
{
    const struct
    {
        const char* what;
        bool fsb4;
        bool compact;
        uint32_t headerSize;
    } cases[] = {
        {"FSB4, full headers", true, false, 48},
        {"FSB3, full headers", false, false, 24},
        {"FSB4, compact headers", true, true, 48},
        {"FSB3, compact headers", false, true, 24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = writeBank(threeSamples(c.fsb4, c.compact));
        // The size is the bank header, then the sample headers (three of 80 bytes, or one of 80
        // plus two compact ones of 8), then 120 bytes of data; FSB4 with full headers gives 48 +
        // 240 + 120 = 408.
        EXPECT_EQ(bytes.size(), c.headerSize + (c.compact ? 80u + 16u : 240u) + 120u);
        sBankRead read = readBytes(bytes);
        ASSERT_EQ(read.mResult, FMOD_OK) << read.mWhy;
        EXPECT_EQ(read.mContents.headerSize, c.headerSize);
        ASSERT_EQ(read.mContents.sampleCount, 3u);
        const snd::sSample* s = read.mContents.samples;
        EXPECT_STREQ(s[0].name, "one");
        // A compact header carries no name, so only the first sample keeps one.
        EXPECT_STREQ(s[1].name, c.compact ? "" : "two");
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(s[i].frames, 10u * (i + 1));
            EXPECT_EQ(firstValue(s[i]), 100 * (i + 1)) << "each sample's data follows the previous one's";
            // Compact samples take everything else from the first.
            EXPECT_EQ(s[i].frequency, 48000u);
            EXPECT_EQ(s[i].channels, 1u);
        }
        // Freed inside the loop so that each case starts with nothing held.
        snd::freeBankContents(read.mContents);
    }
}

TEST(AudioBankTest, CompactHeadersCarryTheFirstHeadersExtraBytesWhenItsModeSaysSo)
{
    for (const bool extraBit : {false, true})
    {
        sBank b = threeSamples(true, true);
        // Twelve extra bytes go on the first header, which always carries them: 80 + 12 = 92.
        b.mSamples[0].mExtra.assign(12, 0xEE);
        if (extraBit)
            b.mSamples[0].mMode |= snd::kSampleExtraData;
        std::vector<uint8_t> bytes = writeBank(b);
        // Each compact header is 8 bytes, plus the first header's 12 extra bytes only when
        // kSampleExtraData is set: 48 + 92 + 16 + 120 = 276 without the bit, 300 with it.
        EXPECT_EQ(bytes.size(), 48u + 92u + 2u * (8u + (extraBit ? 12u : 0u)) + 120u);
        sBankRead read = readBytes(bytes);
        ASSERT_EQ(read.mResult, FMOD_OK) << read.mWhy;
        // The third sample's header is found past those extra bytes, and its data after the first
        // two samples' data.
        EXPECT_EQ(read.mContents.samples[2].frames, 30u);
        EXPECT_EQ(firstValue(read.mContents.samples[2]), 300);
        snd::freeBankContents(read.mContents);
    }
}

TEST(AudioBankTest, AnUnnamedSampleReusesThePreviousDataAndAnUnnamedFirstFails)
{
    sBank b = threeSamples(true, false);
    b.mSamples[1].mName.clear();
    b.mSamples[1].mLengthSamples = 10; // plays the first sample's 10 frames
    std::vector<uint8_t> bytes = writeBank(b);
    sBankRead read = readBytes(bytes);
    ASSERT_EQ(read.mResult, FMOD_OK) << read.mWhy;
    // An unnamed sample shares the previous sample's data pointer instead of taking data of its
    // own.
    EXPECT_EQ(read.mContents.samples[1].data, read.mContents.samples[0].data);
    // 20 bytes are the first sample's 10 frames, so the third sample's data start there, with no
    // share taken for the second.
    EXPECT_EQ(read.mContents.samples[2].dataOffset, 20u) << "the data cursor did not move for it";
    EXPECT_EQ(firstValue(read.mContents.samples[2]), 300);
    snd::freeBankContents(read.mContents);

    sBank unnamed = threeSamples(true, false);
    unnamed.mSamples[0].mName.clear();
    bytes = writeBank(unnamed);
    read = readBytes(bytes);
    // With no earlier sample to borrow from, an unnamed first sample is a format error, and no
    // sample array is left.
    EXPECT_EQ(read.mResult, FMOD_ERR_FORMAT);
    EXPECT_EQ(read.mWhy, "the first sample has no name");
    EXPECT_EQ(read.mContents.samples, nullptr);
}

TEST(AudioBankTest, FieldsThatDoNotFitAreRefusedWithoutReadingOutside)
{
    const std::vector<uint8_t> whole = writeBank(threeSamples(true, false));
    // Sample headers start at 48; a header's fields at these offsets in it.
    const size_t first = 48;
    // Each case changes one field of an otherwise good bank and names the result it expects.
    // Offsets below 48 are in the bank header, first + n is field n of the first sample header,
    // and first + 80 + n is field n of the second. A frame count of 11 is one more than the first
    // sample's data holds, and a sample count of 4 is one more than the header area holds.
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
        // width picks whether putU32 or putU16 writes the field.
        int width;
        FMOD_RESULT result;
    } cases[] = {
        {"another magic", 0, 0x35425346, 4, FMOD_ERR_FORMAT},
        {"no sample", 4, 0, 4, FMOD_ERR_FORMAT},
        {"more samples than headers fit", 4, 4, 4, FMOD_ERR_FILE_BAD},
        {"a header area past the end", 8, 100000, 4, FMOD_ERR_FILE_BAD},
        {"a data area past the end", 12, 100000, 4, FMOD_ERR_FILE_BAD},
        {"a version below 0x00030001", 16, 0x00030000, 4, FMOD_ERR_VERSION},
        {"flag bit 0", 20, 1, 4, FMOD_ERR_FORMAT},
        {"a header size below 80", first, 79, 2, FMOD_ERR_FILE_BAD},
        {"a header size past its area", first, 1000, 2, FMOD_ERR_FILE_BAD},
        {"data leaving the data area", first + 80 + 36, 200, 4, FMOD_ERR_FILE_BAD},
        {"more frames than its data", first + 32, 11, 4, FMOD_ERR_FILE_BAD},
        {"0 channels", first + 62, 0, 2, FMOD_ERR_FILE_BAD},
        {"3 channels", first + 62, 3, 2, FMOD_ERR_UNSUPPORTED},
        {"0 Hz", first + 52, 0, 4, FMOD_ERR_FILE_BAD},
        {"the 36-byte block coding", first + 48, snd::kSamplePcm16 | snd::kSampleBlocks36, 4, FMOD_ERR_UNSUPPORTED},
        {"no coding", first + 48, 0, 4, FMOD_ERR_FORMAT},
        {"two codings", first + 48, snd::kSamplePcm16 | snd::kSampleVorbis, 4, FMOD_ERR_FORMAT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that changes do not pile up.
        std::vector<uint8_t> bytes = whole;
        if (c.width == 4)
            putU32(bytes, c.at, c.value);
        else
            putU16(bytes, c.at, static_cast<uint16_t>(c.value));
        sBankRead read = readBytes(bytes);
        EXPECT_EQ(read.mResult, c.result) << read.mWhy;
        // Every refusal must come with a reason.
        EXPECT_FALSE(read.mWhy.empty());
        snd::freeBankContents(read.mContents);
    }
    std::vector<uint8_t> copy = whole;
    // The untouched bank must read, so the failures below come from the cut alone.
    sBankRead complete = readBytes(copy);
    ASSERT_EQ(complete.mResult, FMOD_OK);
    snd::freeBankContents(complete.mContents);
    // Every prefix shorter than the whole bank, from empty to one byte short, must be refused;
    // readBytes gives each one a buffer of exactly its size.
    for (size_t length = 0; length < whole.size(); ++length)
    {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        sBankRead read = readBytes(cut);
        EXPECT_NE(read.mResult, FMOD_OK) << "cut at " << length;
    }
}

TEST(AudioBankTest, AVorbisSampleDecodesUnlessItsBankIsStreamed)
{
    sTone tone;
    tone.mFrequency = 500;
    // 0.25 s at 24000 Hz is 6000 frames, the length the header states, and the loop ends on frame
    // 5999.
    tone.mSeconds = 0.25;
    tone.mRate = 24000;
    std::vector<uint8_t> ogg;
    std::string error;
    ASSERT_TRUE(encodeVorbis(synthesiseTone(tone), 0.5f, ogg, error)) << error;
    sBankSample sample;
    sample.mName = "tone";
    sample.mMode = snd::kSampleVorbis | snd::kSampleLoop;
    sample.mFrequency = 24000;
    sample.mLengthSamples = 6000;
    sample.mLoopEnd = 5999;
    sample.mData = ogg;
    for (const bool streamed : {false, true})
    {
        std::vector<uint8_t> bytes = writeBank(bank("v", {sample}));
        sBankRead read = readBytes(bytes, streamed);
        ASSERT_EQ(read.mResult, FMOD_OK) << read.mWhy;
        const snd::sSample& s = read.mContents.samples[0];
        // A streamed bank keeps the Vorbis data undecoded, so only the read that is not streamed
        // gives decoded PCM.
        EXPECT_EQ(s.pcm == nullptr, streamed);
        // The frame count and looping come from the header in both cases.
        EXPECT_EQ(s.frames, 6000u);
        EXPECT_TRUE(s.looping);
        snd::freeBankContents(read.mContents);
    }
    // A header that disagrees with its stream is refused.
    sample.mFrequency = 48000;
    std::vector<uint8_t> bytes = writeBank(bank("v", {sample}));
    // 48000 in the header against the stream's 24000 is refused as a format error.
    EXPECT_EQ(readBytes(bytes).mResult, FMOD_ERR_FORMAT);
}

ENGINE_TEST_STARTS_THREADS(AudioBankTest, ASamplesLengthIsWhatItsEventReports);
TEST(AudioBankTest, ASamplesLengthIsWhatItsEventReports)
{
    cDisc disc;
    cCapture output;
    cSystem system;
    sProject p;
    p.mName = "p";
    // 44100 frames at 22050 Hz last 2 s, which is reported as 2000 ms.
    p.mBanks.push_back(bank("long", {pcmSample("two seconds", 44100, 22050)}));
    p.mDefinitions.push_back(waveSound("s", "long", 0));
    p.mGroups.push_back(sGroup{"g", {}, {}, {event("e", {0})}});
    disc.writeBanks(p);
    ASSERT_EQ(system.load(writeProject(p)), FMOD_OK);
    FMOD_EVENT_INFO info = {};
    // An info-only handle is given before the bank is read, so its length is still 0; fetching a
    // playable instance reads the bank and fills the length in.
    FMOD::Event* described = system.event("p/g/e", FMOD_EVENT_INFOONLY);
    described->getInfo(nullptr, nullptr, &info);
    EXPECT_EQ(info.lengthMs, 0) << "not known before the bank is read";
    system.event("p/g/e")->getInfo(nullptr, nullptr, &info);
    EXPECT_EQ(info.lengthMs, 2000);
    // 4 is the default maximum that the event helper sets.
    EXPECT_EQ(info.maxInstances, 4);
}

} // namespace
