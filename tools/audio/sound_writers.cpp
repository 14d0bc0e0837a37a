// The project and bank writers: the mirror of platform/audio's readers,
// field by field and version by version.
#include <cstring>

#include "platform/audio/format/bank_format.h"
#include "platform/audio/format/project_format.h"
#include "tools/audio/sound_model.h"

namespace AudioTool
{
namespace
{

// Growable byte buffer that both writers append to; every multi-byte value goes out low byte
// first, so u32(0x01020304) appends 04 03 02 01.
class cBytes
{
public:
    void u8(uint8_t v) { mBytes.push_back(v); }
    // Low byte, then high byte: u16(0x1234) appends 34 12.
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The conversion to unsigned keeps the two's-complement bit pattern, so i32(-1) appends FF FF
    // FF FF.
    void i32(int v) { u32(static_cast<uint32_t>(v)); }
    // memcpy copies the float's IEEE bits with no numeric conversion, so 1.0f goes out as
    // 0x3F800000, that is 00 00 80 3F.
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    void bytes(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + size);
    }
    // The length prefix counts the terminating zero: "abc" becomes 4, 'a', 'b', 'c', 0 (eight
    // bytes), and an empty string becomes 1 followed by a single 0.
    void string(const std::string& text)
    {
        u32(static_cast<uint32_t>(text.size() + 1));
        bytes(text.data(), text.size());
        u8(0);
    }
    // Overwrites four bytes that were already appended, so a size can be filled in once it is
    // known; at + 3 must be below size(), because nothing checks the range.
    void patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            mBytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return mBytes.size(); }
    std::vector<uint8_t>& data() { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
};

// Builds a whole project image in one pass through write(). Every optional field is gated by
// since() on the project's version, so the same sProject gives different layouts at different
// versions. mOut and mProperties only grow during that pass.
class cProjectWriter
{
public:
    // Only a reference to the project is kept, so the project must outlive the writer.
    explicit cProjectWriter(const sProject& project) : mProject(project), mVersion(project.mVersion) {}
    std::vector<uint8_t> write();

private:
    // The test is inclusive: a project whose version equals a constant already gets that
    // constant's field.
    bool since(uint32_t version) const { return mVersion >= version; }
    void category(const sCategory& category);
    void group(const sGroup& group);
    void event(const sEvent& event);
    void definition(const sDefinition& definition, uint32_t propertyIndex);
    void reverb(const sReverb& reverb);
    void music();
    size_t openChunk(uint32_t id);
    void closeChunk(size_t at);

    const sProject& mProject;
    uint32_t mVersion;
    cBytes mOut;
    // Pairs are kept in first-seen order. From kVersionPropertyRecords on, a definition writes its
    // index into this list instead of its own play mode and volume.
    std::vector<std::pair<uint32_t, float>> mProperties; // distinct (play mode, volume)
};

// Categories are written in pre-order, root first: each category's own fields, then its child
// count, then each child's whole subtree.
void cProjectWriter::category(const sCategory& category)
{
    mOut.string(category.mName);
    mOut.f32(category.mVolume);
    mOut.f32(category.mPitch);
    if (since(snd::kVersionCategoryPlaybacks))
    {
        mOut.u32(category.mMaxPlaybacks);
        mOut.u32(category.mBehaviour);
    }
    mOut.u32(static_cast<uint32_t>(category.mChildren.size()));
    for (const sCategory& child : category.mChildren)
        this->category(child);
}

void cProjectWriter::event(const sEvent& event)
{
    if (since(snd::kVersionKindWord))
        mOut.u32(event.mKindWord);
    mOut.string(event.mName);
    if (since(snd::kVersionEventBlock))
    {
        // An identifier for the event: its name's bytes, repeated.
        uint8_t block[snd::kEventBlockSize] = {};
        // The loop stops at once for an empty name, which leaves the block all zero and avoids a
        // modulo by zero. The name "ab" fills the block a, b, a, b, and so on.
        for (size_t i = 0; i < sizeof block && !event.mName.empty(); ++i)
            block[i] = static_cast<uint8_t>(event.mName[i % event.mName.size()]);
        mOut.bytes(block, sizeof block);
    }
    mOut.f32(event.mVolume);
    mOut.f32(event.mPitch);
    if (since(snd::kVersionPriority))
        mOut.u32(event.mPriority);
    mOut.u32(event.mMaxInstances);
    if (since(snd::kVersionLimitBehaviour))
        mOut.u32(event.mLimitBehaviour);
    mOut.u32(event.m3D ? 1 : 0);
    mOut.f32(event.mMinDistance);
    mOut.f32(event.mMaxDistance);
    // The category index is written as given; nothing checks it against the tree.
    mOut.u32(event.mCategory);
    // A layer list of {{3, 7}} writes 1, then 2, 3, 7: a layer count, then each layer's length and
    // its definition indexes.
    mOut.u32(static_cast<uint32_t>(event.mLayers.size()));
    for (const std::vector<uint32_t>& layer : event.mLayers)
    {
        mOut.u32(static_cast<uint32_t>(layer.size()));
        for (uint32_t sound : layer)
            mOut.u32(sound);
    }
}

void cProjectWriter::group(const sGroup& group)
{
    mOut.string(group.mName);
    if (since(snd::kVersionUserProperties))
    {
        mOut.u32(static_cast<uint32_t>(group.mProperties.size()));
        for (const sUserProperty& property : group.mProperties)
        {
            mOut.string(property.mName);
            mOut.u32(property.mType);
            // Only the string type writes text. Every other type value, including an unknown one,
            // writes mBits.
            if (property.mType == snd::kUserPropertyString)
                mOut.string(property.mText);
            else
                mOut.u32(property.mBits);
        }
    }
    // Both counts come before either list, and all child groups are written before any of this
    // group's events.
    mOut.u32(static_cast<uint32_t>(group.mGroups.size()));
    mOut.u32(static_cast<uint32_t>(group.mEvents.size()));
    for (const sGroup& child : group.mGroups)
        this->group(child);
    for (const sEvent& child : group.mEvents)
        event(child);
}

// propertyIndex is used only from kVersionPropertyRecords on; older versions store the play mode
// and volume inline.
void cProjectWriter::definition(const sDefinition& definition, uint32_t propertyIndex)
{
    mOut.string(definition.mName);
    if (since(snd::kVersionPropertyRecords))
    {
        mOut.u32(propertyIndex);
    }
    else
    {
        mOut.u32(definition.mPlayMode);
        mOut.f32(definition.mVolume);
    }
    mOut.u32(static_cast<uint32_t>(definition.mEntries.size()));
    for (const sEntry& entry : definition.mEntries)
    {
        // The type comes first because it decides what follows. Only waveform and oscillator
        // entries carry a payload; silence and program-supplied entries are just the type and,
        // from kVersionWeight on, the weight.
        mOut.u32(entry.mType);
        if (since(snd::kVersionWeight))
            mOut.u32(entry.mWeight);
        if (entry.mType == snd::kEntryWaveform)
        {
            mOut.string(entry.mWaveName);
            mOut.string(entry.mBankName);
            mOut.u32(entry.mSampleIndex);
            // A zero word keeps waveform entries in the layout that newer versions expect.
            if (since(snd::kVersionEntryReserved))
                mOut.u32(0);
        }
        else if (entry.mType == snd::kEntryOscillator)
        {
            mOut.u32(entry.mShape);
            mOut.u32(entry.mFrequency);
        }
    }
}

void cProjectWriter::reverb(const sReverb& reverb)
{
    const FMOD_REVERB_PROPERTIES& p = reverb.mProperties;
    mOut.string(reverb.mName);
    mOut.i32(p.room);
    mOut.i32(p.roomHF);
    mOut.f32(p.roomRolloffFactor);
    mOut.f32(p.decayTime);
    mOut.f32(p.decayHFRatio);
    mOut.i32(p.reflections);
    mOut.f32(p.reflectionsDelay);
    mOut.i32(p.reverb);
    mOut.f32(p.reverbDelay);
    mOut.f32(p.diffusion);
    mOut.f32(p.density);
    mOut.f32(p.hfReference);
    if (since(snd::kVersionReverbLF))
    {
        mOut.i32(p.roomLF);
        mOut.f32(p.lfReference);
    }
    mOut.i32(p.instance);
    mOut.i32(p.environment);
    mOut.f32(p.environmentSize);
    mOut.f32(p.environmentDiffusion);
    mOut.i32(p.roomLF);
    mOut.f32(p.decayLFRatio);
    for (float pan : p.reflectionsPan)
        mOut.f32(pan);
    for (float pan : p.reverbPan)
        mOut.f32(pan);
    mOut.f32(p.echoTime);
    mOut.f32(p.echoDepth);
    mOut.f32(p.modulationTime);
    mOut.f32(p.modulationDepth);
    mOut.f32(p.airAbsorptionHF);
    mOut.f32(p.lfReference);
    mOut.u32(p.flags);
}

// Writes a zero size placeholder, then the identifier, which is byte-reversed before
// kVersionChunkIdentifiers. Returns the offset of the size word for closeChunk.
size_t cProjectWriter::openChunk(uint32_t id)
{
    const size_t at = mOut.size();
    mOut.u32(0);
    mOut.u32(since(snd::kVersionChunkIdentifiers) ? id : snd::reverseBytes(id));
    return at;
}

void cProjectWriter::closeChunk(size_t at)
{
    // The size is counted from the size word itself, so it includes the eight header bytes: a
    // chunk holding a single u32 is 12 bytes.
    mOut.patch32(at, static_cast<uint32_t>(mOut.size() - at));
}

// The composition chunk is always written, and holds just its 8 header bytes when segments, themes
// and cues are all empty. If any of the three lists has entries, all three subchunks are written,
// including empty ones. Each inner chunk is closed before the composition chunk, so the outer size
// covers them.
void cProjectWriter::music()
{
    const size_t composition = openChunk(snd::kChunkComposition);
    if (!mProject.mSegments.empty() || !mProject.mThemes.empty() || !mProject.mCues.empty())
    {
        size_t chunk = openChunk(snd::kChunkSegments);
        mOut.u32(static_cast<uint32_t>(mProject.mSegments.size()));
        for (const sSegment& segment : mProject.mSegments)
        {
            mOut.u32(segment.mId);
            mOut.string(segment.mBankName);
            mOut.u32(segment.mSampleIndex);
        }
        closeChunk(chunk);
        chunk = openChunk(snd::kChunkThemes);
        mOut.u32(static_cast<uint32_t>(mProject.mThemes.size()));
        for (const sTheme& theme : mProject.mThemes)
        {
            mOut.u32(theme.mId);
            mOut.u32(theme.mLoops ? snd::kThemeLoops : 0);
            mOut.u32(static_cast<uint32_t>(theme.mSegments.size()));
            for (uint32_t id : theme.mSegments)
                mOut.u32(id);
        }
        closeChunk(chunk);
        chunk = openChunk(snd::kChunkCues);
        mOut.u32(static_cast<uint32_t>(mProject.mCues.size()));
        for (const sCue& cue : mProject.mCues)
        {
            mOut.u32(cue.mId);
            mOut.string(cue.mName);
            mOut.u32(cue.mTheme);
        }
        closeChunk(chunk);
    }
    closeChunk(composition);
}

// Order: magic, version, optional header words, bank records, category tree, groups, property
// records, definitions, reverbs, then music.
std::vector<uint8_t> cProjectWriter::write()
{
    mOut.u32(snd::kProjectMagic);
    mOut.u32(mVersion);
    if (since(snd::kVersionPropertyRecords))
        mOut.u32(mProject.mInstanceMemory);
    if (since(snd::kVersionReserved))
        mOut.u32(0);
    if (since(snd::kVersionProjectName))
        mOut.string(mProject.mName);
    mOut.u32(static_cast<uint32_t>(mProject.mBanks.size()));
    for (const sBank& bank : mProject.mBanks)
    {
        mOut.u32(bank.mStreamed ? snd::kBankRecordStreamed : 0);
        if (since(snd::kVersionBankSecondValue))
            mOut.u32(0);
        mOut.string(bank.mName);
    }
    category(mProject.mRoot);
    mOut.u32(static_cast<uint32_t>(mProject.mGroups.size()));
    for (const sGroup& child : mProject.mGroups)
        group(child);
    // Definitions (0, 1.0), (1, 0.5), (0, 1.0) give mProperties [(0, 1.0), (1, 0.5)] and
    // propertyOf [0, 1, 0]. The volumes are compared exactly, so 1.0 and 1.0000001 make two
    // records. The search is linear for each definition. The indexes are built for every version
    // but are only written from kVersionPropertyRecords on.
    std::vector<uint32_t> propertyOf;
    for (const sDefinition& definition : mProject.mDefinitions)
    {
        const std::pair<uint32_t, float> key(definition.mPlayMode, definition.mVolume);
        size_t index = 0;
        while (index < mProperties.size() && mProperties[index] != key)
            ++index;
        if (index == mProperties.size())
            mProperties.push_back(key);
        propertyOf.push_back(static_cast<uint32_t>(index));
    }
    if (since(snd::kVersionPropertyRecords))
    {
        mOut.u32(static_cast<uint32_t>(mProperties.size()));
        for (const auto& [mode, volume] : mProperties)
        {
            mOut.u32(mode);
            mOut.f32(volume);
        }
    }
    mOut.u32(static_cast<uint32_t>(mProject.mDefinitions.size()));
    for (size_t i = 0; i < mProject.mDefinitions.size(); ++i)
        definition(mProject.mDefinitions[i], propertyOf[i]);
    if (since(snd::kVersionReverbs))
    {
        mOut.u32(static_cast<uint32_t>(mProject.mReverbs.size()));
        for (const sReverb& one : mProject.mReverbs)
            reverb(one);
    }
    if (since(snd::kVersionMusic))
        music();
    // Moves the buffer out, so the result is not copied; the writer's buffer is left moved-from.
    return std::move(mOut.data());
}

// The size field counts the fixed header plus the extra bytes. A name of kSampleNameSize
// characters or more is cut to that length with no terminator; shorter names are zero padded. The
// pan keeps its bits in the u16 cast, so -1 becomes 0xFFFF.
void sampleHeader(cBytes& out, const sBankSample& sample)
{
    out.u16(static_cast<uint16_t>(snd::kSampleHeaderSize + sample.mExtra.size()));
    char name[snd::kSampleNameSize] = {};
    std::memcpy(name, sample.mName.data(),
                sample.mName.size() < sizeof name ? sample.mName.size() : sizeof name);
    out.bytes(name, sizeof name);
    out.u32(sample.mLengthSamples);
    // The data size is taken from mData itself, not from a separate field.
    out.u32(static_cast<uint32_t>(sample.mData.size()));
    out.u32(sample.mLoopStart);
    out.u32(sample.mLoopEnd);
    out.u32(sample.mMode);
    out.u32(sample.mFrequency);
    out.u16(sample.mVolume);
    out.u16(static_cast<uint16_t>(sample.mPan));
    out.u16(sample.mPriority);
    out.u16(sample.mChannels);
    out.f32(sample.mMinDistance);
    out.f32(sample.mMaxDistance);
    out.u32(sample.mFrequencyVariation);
    out.u16(sample.mVolumeVariation);
    out.u16(sample.mPanVariation);
    out.bytes(sample.mExtra.data(), sample.mExtra.size());
}

} // namespace

std::vector<uint8_t> writeProject(const sProject& project)
{
    return cProjectWriter(project).write();
}

// Headers and data are built in separate buffers, so their sizes are known before the file header
// that records them is written.
std::vector<uint8_t> writeBank(const sBank& bank)
{
    cBytes headers;
    cBytes data;
    const bool compact = bank.mCompact;
    // Compact headers after the first all carry exactly this many extra bytes. It is the first
    // sample's extra size, but only when that sample's mode has kSampleExtraData; otherwise it is
    // zero.
    const size_t firstExtra =
        !bank.mSamples.empty() && (bank.mSamples[0].mMode & snd::kSampleExtraData) != 0 ? bank.mSamples[0].mExtra.size()
                                                                                        : 0;
    for (size_t i = 0; i < bank.mSamples.size(); ++i)
    {
        const sBankSample& sample = bank.mSamples[i];
        // In compact banks only the first sample gets a full header. Each later sample gets its
        // length, its data size and its extra bytes, cut or zero-filled to firstExtra. With
        // firstExtra 4, six extra bytes keep their first four, and two extra bytes gain two zeros.
        if (i == 0 || !compact)
        {
            sampleHeader(headers, sample);
        }
        else
        {
            headers.u32(sample.mLengthSamples);
            headers.u32(static_cast<uint32_t>(sample.mData.size()));
            std::vector<uint8_t> extra = sample.mExtra;
            extra.resize(firstExtra);
            headers.bytes(extra.data(), extra.size());
        }
        // A sample without a name (full headers) plays the previous one's data.
        if (compact || i == 0 || !sample.mName.empty())
            data.bytes(sample.mData.data(), sample.mData.size());
    }
    cBytes out;
    // The magic is four characters chosen by mFsb4.
    out.bytes(bank.mFsb4 ? "FSB4" : "FSB3", 4);
    out.u32(static_cast<uint32_t>(bank.mSamples.size()));
    out.u32(static_cast<uint32_t>(headers.size()));
    out.u32(static_cast<uint32_t>(data.size()));
    out.u32(bank.mVersion);
    // The compact bit is ORed onto mFlags, so mFlags need not carry it.
    out.u32(bank.mFlags | (compact ? snd::kBankFlagCompactHeaders : 0));
    if (bank.mFsb4)
    {
        // The identification block: the bank's name, zero padded.
        uint8_t id[24] = {};
        // Names of 24 or more bytes are cut to 24 with no terminator.
        std::memcpy(id, bank.mName.data(), bank.mName.size() < sizeof id ? bank.mName.size() : sizeof id);
        out.bytes(id, sizeof id);
    }
    // The header and data sections follow the file header, in the same order as their sizes are
    // recorded.
    out.bytes(headers.data().data(), headers.size());
    out.bytes(data.data().data(), data.size());
    return std::move(out.data());
}

} // namespace AudioTool
