/*
 * Parses an event project file image into an sProject through a one-shot cProjectReader. read()
 * walks the file in its fixed order: header, bank records, the category tree, the group tree with
 * its events, property records, sound definitions, reverbs and music chunks. The file version
 * decides which optional fields each record has. All names and tables go into the project's arena.
 * The first failure is latched in mResult with its message, and every stage returns that result.
 * References between sections are checked once their targets exist: event categories against the
 * category list built before groups, event sounds against definitions after those are read, and
 * music themes and cues by linkMusic after all music chunks.
 */
#include "platform/audio/format/project_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio/format/byte_reader.h"

namespace snd
{
namespace
{

// Fewest bytes a record can take, so that a count is checked against the
// bytes left before anything is allocated for it.
constexpr size_t kMinString = 5;
// A count of 4-byte reverb values; minReverb multiplies it by 4 to get bytes.
constexpr size_t kMinReverbValues = 12 + 20;

// Reads one project from one byte range. mIn advances through the whole file in order, so the
// member functions must be called in file order and each instance is used for a single read.
class cProjectReader
{
public:
    cProjectReader(const uint8_t* data, size_t size, sProject& project, char* why, size_t whySize)
        : mIn(data, size), mProject(project), mWhy(why), mWhySize(whySize)
    {
    }

    // Returns FMOD_OK, or the result of the first failure, with its message in the caller's
    // buffer.
    FMOD_RESULT read(const char* defaultName);

private:
    // Always returns false so callers can write `return fail(...)`. Only the first failure's
    // result and message are kept.
    bool fail(FMOD_RESULT result, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool truncated(const char* what);
    // True when the file's version is at or past the given one, i.e. when a gated field is
    // present.
    bool since(uint32_t version) const { return mVersion >= version; }

    bool string(const char*& text, const char* what);
    // Reads a count and refuses it when count * minRecord exceeds the bytes left. 1000 events of
    // at least 37 bytes with 500 bytes left fail before any allocation.
    bool count(uint32_t& value, size_t minRecord, const char* what);
    // A count, and an array of that many zeroed records in the arena.
    template <typename T> bool table(uint32_t& value, T*& items, size_t minRecord, const char* what)
    {
        if (!count(value, minRecord, what))
            return false;
        items = mProject.arena.allocateArray<T>(value);
        // A count of 0 is accepted even if the array comes back null.
        if (value > 0 && items == nullptr)
            return fail(FMOD_ERR_MEMORY, "no room for %u %s", value, what);
        return true;
    }
    bool category(sFileCategory& category, uint32_t depth);
    bool group(sGroup& group, sGroup* parent, uint32_t depth);
    bool event(sEventDef& event, sGroup& group);
    bool userProperties();
    bool definition(sDefinition& definition, uint32_t propertyCount, const uint32_t* modes, const float* volumes);
    bool reverb(sReverbPresetRecord& reverb);
    bool music();
    bool musicChunk(uint32_t id, cByteReader& chunk);
    bool linkMusic();
    bool checkSounds(const sGroup& group);
    void listCategories(sFileCategory& category, uint32_t& next);
    uint32_t countCategories(const sFileCategory& category) const;

    cByteReader mIn;
    sProject& mProject;
    char* mWhy;
    size_t mWhySize;
    // Stays FMOD_OK until the first fail(); read() returns it after every stage.
    FMOD_RESULT mResult = FMOD_OK;
    uint32_t mVersion = 0;
    // Numbers events across all groups in reading order. Its final value becomes the project's
    // event count.
    uint32_t mEventIndex = 0;
};

bool cProjectReader::fail(FMOD_RESULT result, const char* format, ...)
{
    // Later failures, e.g. ones reported while unwinding, cannot overwrite the first message.
    if (mResult == FMOD_OK)
    {
        mResult = result;
        if (mWhySize > 0)
        {
            va_list args;
            va_start(args, format);
            std::vsnprintf(mWhy, mWhySize, format, args);
            va_end(args);
        }
    }
    return false;
}

bool cProjectReader::truncated(const char* what)
{
    // The position points to where reading stopped, which helps locate a short or malformed field.
    return fail(FMOD_ERR_FILE_BAD, "the file ends inside %s, or its length runs past the end (at byte %zu)", what,
                mIn.position());
}

bool cProjectReader::string(const char*& text, const char* what)
{
    uint32_t length = 0;
    const char* raw = nullptr;
    // The byte reader refuses a zero length or a missing terminator. The arena copy gets length
    // bytes without the stored terminator.
    if (!mIn.string(raw, length))
        return truncated(what);
    text = mProject.arena.copyString(raw, length);
    if (text == nullptr)
        return fail(FMOD_ERR_MEMORY, "no room for the name of %s", what);
    return true;
}

bool cProjectReader::count(uint32_t& value, size_t minRecord, const char* what)
{
    if (!mIn.u32(value))
        return truncated(what);
    // The product is taken in 64 bits so a huge count cannot wrap to a small byte total.
    if (uint64_t(value) * minRecord > mIn.remaining())
        return fail(FMOD_ERR_FILE_BAD, "%u %s cannot fit in the %zu bytes left (at byte %zu)", value, what,
                    mIn.remaining(), mIn.position());
    return true;
}

bool cProjectReader::category(sFileCategory& category, uint32_t depth)
{
    // The root is read at depth 1, so at most 64 levels are accepted and the recursion is bounded.
    if (depth > kProjectMaxNesting)
        return fail(FMOD_ERR_FILE_BAD, "categories nest deeper than %u", kProjectMaxNesting);
    if (!string(category.name, "a category"))
        return false;
    mIn.f32(category.volume);
    mIn.f32(category.pitch);
    // Files before kVersionCategoryPlaybacks store no behaviour, so it defaults to 1, which passes
    // the 1 to 4 range check.
    category.behaviour = 1;
    if (since(kVersionCategoryPlaybacks))
    {
        mIn.u32(category.maxPlaybacks);
        mIn.u32(category.behaviour);
    }
    if (!mIn.ok())
        return truncated("a category");
    if (category.behaviour < 1 || category.behaviour > 4)
        return fail(FMOD_ERR_FORMAT, "category \"%s\" has behaviour %u (1 to 4)", category.name, category.behaviour);
    // Smallest child category: a 5-byte name, volume and pitch (8), its own child count (4), plus
    // 8 for the playback fields when present.
    const size_t minRecord = kMinString + 12 + (since(kVersionCategoryPlaybacks) ? 8 : 0);
    if (!table(category.childCount, category.children, minRecord, "child categories"))
        return false;
    for (uint32_t i = 0; i < category.childCount; ++i)
        if (!this->category(category.children[i], depth + 1))
            return false;
    return true;
}

// User properties are checked for shape and type but not kept. Their names point into the file
// image only for the error message.
bool cProjectReader::userProperties()
{
    uint32_t properties = 0;
    if (!count(properties, kMinString + 8, "user properties"))
        return false;
    for (uint32_t i = 0; i < properties; ++i)
    {
        uint32_t length = 0, type = 0, value = 0;
        const char* name = nullptr;
        if (!mIn.string(name, length) || !mIn.u32(type))
            return truncated("a user property");
        if (type == kUserPropertyString)
        {
            const char* text = nullptr;
            if (!mIn.string(text, length))
                return truncated("a user property");
        }
        else if (type == kUserPropertyInt || type == kUserPropertyFloat)
        {
            if (!mIn.u32(value))
                return truncated("a user property");
        }
        else
        {
            return fail(FMOD_ERR_FORMAT, "user property \"%s\" has type %u (0 to 2)", name, type);
        }
    }
    return true;
}

bool cProjectReader::event(sEventDef& event, sGroup& group)
{
    event.group = &group;
    event.index = mEventIndex++;
    // Files before kVersionKindWord hold only layered events, so that kind is assumed.
    event.kindWord = kEventKindLayered;
    if (since(kVersionKindWord) && !mIn.u32(event.kindWord))
        return truncated("an event");
    if (!string(event.name, "an event"))
        return false;
    // Only the low byte of the kind word names the kind; higher bits are ignored.
    if ((event.kindWord & kEventKindMask) != kEventKindLayered)
        return fail(FMOD_ERR_FORMAT, "event \"%s\" is of kind %u; only kind %u (layers) is played", event.name,
                    event.kindWord & kEventKindMask, kEventKindLayered);
    if (since(kVersionEventBlock))
        mIn.skip(kEventBlockSize);
    mIn.f32(event.volume);
    mIn.f32(event.pitch);
    // Default priority for files before kVersionPriority, which store none.
    event.priority = 128;
    if (since(kVersionPriority))
        mIn.u32(event.priority);
    mIn.u32(event.maxInstances);
    event.limitBehaviour = kLimitTakeOldest;
    if (since(kVersionLimitBehaviour))
        mIn.u32(event.limitBehaviour);
    uint32_t mode = 0;
    mIn.u32(mode);
    mIn.f32(event.minDistance);
    mIn.f32(event.maxDistance);
    mIn.u32(event.categoryIndex);
    // The reader latches failure, so one check covers all the fixed fields read above.
    if (!mIn.ok())
        return truncated("an event");
    if (event.maxInstances == 0)
        return fail(FMOD_ERR_FORMAT, "event \"%s\" allows no instance", event.name);
    if (event.limitBehaviour > kLimitFail)
        return fail(FMOD_ERR_FORMAT, "event \"%s\" has instance limit behaviour %u (0 or 1)", event.name,
                    event.limitBehaviour);
    if (mode > 1)
        return fail(FMOD_ERR_FORMAT, "event \"%s\" has 3D mode %u (0 or 1)", event.name, mode);
    event.is3D = mode == 1;
    if (event.categoryIndex >= mProject.categoryCount)
        return fail(FMOD_ERR_FORMAT, "event \"%s\" names category %u of %u", event.name, event.categoryIndex,
                    mProject.categoryCount);
    if (!count(event.layerCount, 4, "layers"))
        return false;
    // Sound references of all layers are gathered on the stack first, which is why the total is
    // capped at kEventMaxSounds.
    uint32_t sounds[kEventMaxSounds];
    uint32_t total = 0;
    for (uint32_t layer = 0; layer < event.layerCount; ++layer)
    {
        uint32_t inLayer = 0;
        if (!count(inLayer, 4, "sound references"))
            return false;
        // Written as a subtraction so the sum cannot overflow. With 10 references so far, a layer
        // of 7 fails because 7 > 16 - 10.
        if (inLayer > kEventMaxSounds - total)
            return fail(FMOD_ERR_FORMAT, "event \"%s\" has more than %u sound references", event.name,
                        kEventMaxSounds);
        for (uint32_t i = 0; i < inLayer; ++i)
            mIn.u32(sounds[total++]);
    }
    if (!mIn.ok())
        return truncated("an event's layers");
    event.soundCount = total;
    // The event's references are copied into the arena at their exact total.
    event.sounds = mProject.arena.allocateArray<uint32_t>(total);
    if (total > 0 && event.sounds == nullptr)
        return fail(FMOD_ERR_MEMORY, "no room for event \"%s\"", event.name);
    std::memcpy(event.sounds, sounds, sizeof(uint32_t) * total);
    return true;
}

bool cProjectReader::group(sGroup& group, sGroup* parent, uint32_t depth)
{
    if (depth > kProjectMaxNesting)
        return fail(FMOD_ERR_FILE_BAD, "groups nest deeper than %u", kProjectMaxNesting);
    group.project = &mProject;
    group.parent = parent;
    if (!string(group.name, "a group"))
        return false;
    if (since(kVersionUserProperties) && !userProperties())
        return false;
    // Smallest group: a 5-byte name, the two counts (8) and, when present, the user property count
    // (4).
    const size_t minGroup = kMinString + 8 + (since(kVersionUserProperties) ? 4 : 0);
    if (!count(group.groupCount, minGroup, "child groups"))
        return false;
    // Smallest event: a 5-byte name plus 32 bytes of fixed fields and layer count as the oldest
    // versions store them.
    const size_t minEvent = kMinString + 32;
    if (!count(group.eventCount, minEvent, "events"))
        return false;
    // Each count passed its own check, but children and events must also fit together.
    if (uint64_t(group.groupCount) * minGroup + uint64_t(group.eventCount) * minEvent > mIn.remaining())
        return fail(FMOD_ERR_FILE_BAD, "group \"%s\"'s %u groups and %u events cannot fit in the bytes left",
                    group.name, group.groupCount, group.eventCount);
    group.groups = mProject.arena.allocateArray<sGroup>(group.groupCount);
    group.events = mProject.arena.allocateArray<sEventDef>(group.eventCount);
    if ((group.groupCount > 0 && group.groups == nullptr) || (group.eventCount > 0 && group.events == nullptr))
        return fail(FMOD_ERR_MEMORY, "no room for group \"%s\"", group.name);
    for (uint32_t i = 0; i < group.groupCount; ++i)
    {
        // Each child group is constructed in place before it is filled, then read recursively with
        // this group as its parent.
        new (&group.groups[i]) sGroup();
        group.groups[i].index = i;
        if (!this->group(group.groups[i], &group, depth + 1))
            return false;
    }
    for (uint32_t i = 0; i < group.eventCount; ++i)
        if (!event(group.events[i], group))
            return false;
    return true;
}

bool cProjectReader::definition(sDefinition& definition, uint32_t propertyCount, const uint32_t* modes,
                                const float* volumes)
{
    if (!string(definition.name, "a sound definition"))
        return false;
    if (since(kVersionPropertyRecords))
    {
        uint32_t index = 0;
        if (!mIn.u32(index))
            return truncated("a sound definition");
        // From kVersionPropertyRecords on, play mode and volume come from a shared record chosen
        // by index. Several definitions may use the same record.
        if (index >= propertyCount)
            return fail(FMOD_ERR_FORMAT, "sound definition \"%s\" names property record %u of %u", definition.name,
                        index, propertyCount);
        definition.playMode = modes[index];
        definition.volume = volumes[index];
    }
    else
    {
        mIn.u32(definition.playMode);
        mIn.f32(definition.volume);
    }
    if (!mIn.ok())
        return truncated("a sound definition");
    if (definition.playMode > kPlayProgramChooses)
        return fail(FMOD_ERR_FORMAT, "sound definition \"%s\" has play mode %u (0 to 2)", definition.name,
                    definition.playMode);
    if (!table(definition.entryCount, definition.entries, 4, "sound definition entries"))
        return false;
    for (uint32_t i = 0; i < definition.entryCount; ++i)
    {
        sEntry& entry = definition.entries[i];
        // Weight defaults to 100 for files before kVersionWeight.
        entry.weight = 100;
        if (!mIn.u32(entry.type))
            return truncated("a sound definition entry");
        if (since(kVersionWeight) && !mIn.u32(entry.weight))
            return truncated("a sound definition entry");
        switch (entry.type)
        {
        case kEntryWaveform:
            // Between kVersionWeight and kVersionWaveformWeight, a waveform entry's stored weight
            // is read but replaced by 100.
            if (!since(kVersionWaveformWeight))
                entry.weight = 100;
            if (!string(entry.waveName, "a waveform entry") || !string(entry.bankName, "a waveform entry"))
                return false;
            mIn.u32(entry.sampleIndex);
            if (since(kVersionEntryReserved))
                mIn.u32(entry.reserved);
            break;
        case kEntryOscillator:
            mIn.u32(entry.shape);
            mIn.u32(entry.frequency);
            // The shape is checked only when both reads succeeded; a short read is reported as
            // truncation below instead.
            if (mIn.ok() && entry.shape > kShapeNoise)
                return fail(FMOD_ERR_FORMAT, "sound definition \"%s\" has oscillator shape %u (0 to 4)",
                            definition.name, entry.shape);
            break;
        case kEntrySilence:
        // Silence and program entries carry no fields beyond type and weight.
        case kEntryProgram:
            break;
        default:
            return fail(FMOD_ERR_FORMAT, "sound definition \"%s\" has an entry of type %u (0 to 3)", definition.name,
                        entry.type);
        }
        if (!mIn.ok())
            return truncated("a sound definition entry");
    }
    return true;
}

bool cProjectReader::reverb(sReverbPresetRecord& reverb)
{
    if (!string(reverb.name, "a reverb"))
        return false;
    FMOD_REVERB_PROPERTIES& p = reverb.properties;
    mIn.i32(p.room);
    mIn.i32(p.roomHF);
    mIn.f32(p.roomRolloffFactor);
    mIn.f32(p.decayTime);
    mIn.f32(p.decayHFRatio);
    mIn.i32(p.reflections);
    mIn.f32(p.reflectionsDelay);
    mIn.i32(p.reverb);
    mIn.f32(p.reverbDelay);
    mIn.f32(p.diffusion);
    mIn.f32(p.density);
    mIn.f32(p.hfReference);
    if (since(kVersionReverbLF))
    {
        // Read here and again below; the later place counts.
        mIn.i32(p.roomLF);
        mIn.f32(p.lfReference);
    }
    mIn.i32(p.instance);
    mIn.i32(p.environment);
    mIn.f32(p.environmentSize);
    mIn.f32(p.environmentDiffusion);
    mIn.i32(p.roomLF);
    mIn.f32(p.decayLFRatio);
    for (float& pan : p.reflectionsPan)
        mIn.f32(pan);
    for (float& pan : p.reverbPan)
        mIn.f32(pan);
    mIn.f32(p.echoTime);
    mIn.f32(p.echoDepth);
    mIn.f32(p.modulationTime);
    mIn.f32(p.modulationDepth);
    mIn.f32(p.airAbsorptionHF);
    mIn.f32(p.lfReference);
    mIn.u32(p.flags);
    // Everything after the name is checked once, since the reader latches any short read.
    if (!mIn.ok())
        return truncated("a reverb");
    return true;
}

bool cProjectReader::musicChunk(uint32_t id, cByteReader& chunk)
{
    cArena& arena = mProject.arena;
    uint32_t length = 0;
    const char* text = nullptr;
    if (id == kChunkSegments)
    {
        uint32_t n = 0;
        // Smallest segment: id (4), a 5-byte name and sample index (4).
        if (!chunk.u32(n) || uint64_t(n) * (8 + kMinString) > chunk.remaining())
            return fail(FMOD_ERR_FILE_BAD, "the music segments do not fit in their chunk");
        sSegment* segments = arena.allocateArray<sSegment>(n);
        if (n > 0 && segments == nullptr)
            return fail(FMOD_ERR_MEMORY, "no room for %u music segments", n);
        for (uint32_t i = 0; i < n; ++i)
        {
            chunk.u32(segments[i].id);
            // A failed string read leaves bankName null and latches the chunk reader. A null name
            // with the reader still ok therefore means the arena copy failed.
            if (chunk.string(text, length))
                segments[i].bankName = arena.copyString(text, length);
            chunk.u32(segments[i].sampleIndex);
            if (chunk.ok() && segments[i].bankName == nullptr)
                return fail(FMOD_ERR_MEMORY, "no room for a music segment");
        }
        if (!chunk.ok())
            return fail(FMOD_ERR_FILE_BAD, "a music segment runs past its chunk");
        // The project's segment table is set only after the whole chunk has read correctly.
        mProject.segmentCount = n;
        mProject.segments = segments;
    }
    else if (id == kChunkThemes)
    {
        uint32_t n = 0;
        // Each theme has at least id, flags and segment count, 12 bytes.
        if (!chunk.u32(n) || uint64_t(n) * 12 > chunk.remaining())
            return fail(FMOD_ERR_FILE_BAD, "the music themes do not fit in their chunk");
        sTheme* themes = arena.allocateArray<sTheme>(n);
        if (n > 0 && themes == nullptr)
            return fail(FMOD_ERR_MEMORY, "no room for %u music themes", n);
        for (uint32_t i = 0; i < n; ++i)
        {
            sTheme& theme = themes[i];
            chunk.u32(theme.id);
            chunk.u32(theme.flags);
            chunk.u32(theme.segmentCount);
            // Checking segmentCount * 4 against the chunk's remaining bytes lets the id reads
            // below run without further checks.
            if (!chunk.ok() || uint64_t(theme.segmentCount) * 4 > chunk.remaining())
                return fail(FMOD_ERR_FILE_BAD, "a music theme runs past its chunk");
            theme.segmentIds = arena.allocateArray<uint32_t>(theme.segmentCount);
            // Only ids are read here. The pointers in theme.segments are filled by linkMusic once
            // all chunks are known.
            theme.segments = arena.allocateArray<sSegment*>(theme.segmentCount);
            if (theme.segmentCount > 0 && (theme.segmentIds == nullptr || theme.segments == nullptr))
                return fail(FMOD_ERR_MEMORY, "no room for a music theme");
            for (uint32_t s = 0; s < theme.segmentCount; ++s)
                chunk.u32(theme.segmentIds[s]);
        }
        mProject.themeCount = n;
        mProject.themes = themes;
    }
    else if (id == kChunkCues)
    {
        uint32_t n = 0;
        if (!chunk.u32(n) || uint64_t(n) * (8 + kMinString) > chunk.remaining())
            return fail(FMOD_ERR_FILE_BAD, "the music cues do not fit in their chunk");
        sCue* cues = arena.allocateArray<sCue>(n);
        if (n > 0 && cues == nullptr)
            return fail(FMOD_ERR_MEMORY, "no room for %u music cues", n);
        for (uint32_t i = 0; i < n; ++i)
        {
            chunk.u32(cues[i].entity.id);
            if (chunk.string(text, length))
                cues[i].entity.name = arena.copyString(text, length);
            chunk.u32(cues[i].themeId);
            if (chunk.ok() && cues[i].entity.name == nullptr)
                return fail(FMOD_ERR_MEMORY, "no room for a music cue");
        }
        if (!chunk.ok())
            return fail(FMOD_ERR_FILE_BAD, "a music cue runs past its chunk");
        mProject.cueCount = n;
        mProject.cues = cues;
    }
    // Scenes, parameters, timelines, links and unknown chunks are passed over.
    return true;
}

bool cProjectReader::music()
{
    // Files before kVersionChunkIdentifiers store chunk ids byte-reversed. Reversing them makes
    // both compare against the same constants.
    const bool reversed = !since(kVersionChunkIdentifiers);
    const auto identifier = [reversed](uint32_t raw) { return reversed ? reverseBytes(raw) : raw; };
    uint32_t size = 0, id = 0;
    if (!mIn.u32(size) || !mIn.u32(id))
        return truncated("the music chunks");
    if (identifier(id) != kChunkComposition)
        return fail(FMOD_ERR_FORMAT, "the music chunks do not start with \"comp\"");
    // A chunk's size includes its 8-byte header, so sizes below 8 are refused and the body is size
    // - 8 bytes.
    if (size < kChunkHeaderSize || size - kChunkHeaderSize > mIn.remaining())
        return fail(FMOD_ERR_FILE_BAD, "the \"comp\" chunk's size %u runs past the end of the file", size);
    // A "comp" chunk with an empty body means the project has no music.
    mProject.hasMusic = size > kChunkHeaderSize;
    // The body is read through its own reader, and the main reader moves past it. Errors inside
    // the music cannot move mIn, and anything after "comp" is read from the right place.
    cByteReader composition(mIn.here(), size - kChunkHeaderSize);
    mIn.skip(size - kChunkHeaderSize);
    // Tracks segments, themes and cues in that order. A second chunk of any of these is refused;
    // other ids may repeat.
    bool seen[3] = {};
    while (composition.remaining() > 0)
    {
        uint32_t chunkSize = 0, chunkIdRaw = 0;
        if (!composition.u32(chunkSize) || !composition.u32(chunkIdRaw) || chunkSize < kChunkHeaderSize ||
            chunkSize - kChunkHeaderSize > composition.remaining())
            return fail(FMOD_ERR_FILE_BAD, "a music chunk runs past the \"comp\" chunk");
        const uint32_t chunkId = identifier(chunkIdRaw);
        // Each chunk also gets its own bounded reader, so a record cannot read into the next
        // chunk.
        cByteReader chunk(composition.here(), chunkSize - kChunkHeaderSize);
        composition.skip(chunkSize - kChunkHeaderSize);
        const uint32_t known[3] = {kChunkSegments, kChunkThemes, kChunkCues};
        for (int k = 0; k < 3; ++k)
        {
            if (chunkId != known[k])
                continue;
            if (seen[k])
                return fail(FMOD_ERR_FORMAT, "a music chunk appears twice");
            seen[k] = true;
        }
        if (!musicChunk(chunkId, chunk))
            return false;
    }
    // Linking waits until every chunk is read, because themes may come before the segments they
    // name.
    return linkMusic();
}

bool cProjectReader::linkMusic()
{
    for (uint32_t t = 0; t < mProject.themeCount; ++t)
    {
        sTheme& theme = mProject.themes[t];
        for (uint32_t s = 0; s < theme.segmentCount; ++s)
        {
            // A theme's slot is set from the first segment whose id matches, so duplicate ids
            // resolve to the earliest.
            for (uint32_t k = 0; k < mProject.segmentCount && theme.segments[s] == nullptr; ++k)
                if (mProject.segments[k].id == theme.segmentIds[s])
                    theme.segments[s] = &mProject.segments[k];
            if (theme.segments[s] == nullptr)
                return fail(FMOD_ERR_FORMAT, "music theme %u names segment %u, which the project lacks", theme.id,
                            theme.segmentIds[s]);
        }
    }
    for (uint32_t c = 0; c < mProject.cueCount; ++c)
    {
        sCue& cue = mProject.cues[c];
        // A cue takes the first theme whose id matches, and every cue must find one.
        for (uint32_t k = 0; k < mProject.themeCount && cue.theme == nullptr; ++k)
            if (mProject.themes[k].id == cue.themeId)
                cue.theme = &mProject.themes[k];
        if (cue.theme == nullptr)
            return fail(FMOD_ERR_FORMAT, "music cue \"%s\" names theme %u, which the project lacks", cue.entity.name,
                        cue.themeId);
    }
    return true;
}

// Recurses into child groups so every event in the tree is checked against the definition count.
bool cProjectReader::checkSounds(const sGroup& group)
{
    for (uint32_t i = 0; i < group.eventCount; ++i)
    {
        const sEventDef& event = group.events[i];
        for (uint32_t s = 0; s < event.soundCount; ++s)
            if (event.sounds[s] >= mProject.definitionCount)
                return fail(FMOD_ERR_FORMAT, "event \"%s\" names sound definition %u of %u", event.name,
                            event.sounds[s], mProject.definitionCount);
    }
    for (uint32_t i = 0; i < group.groupCount; ++i)
        if (!checkSounds(group.groups[i]))
            return false;
    return true;
}

// Counts a category and all its descendants. A root with two children that each have one child
// gives 5.
uint32_t cProjectReader::countCategories(const sFileCategory& category) const
{
    uint32_t n = 1;
    for (uint32_t i = 0; i < category.childCount; ++i)
        n += countCategories(category.children[i]);
    return n;
}

// Pre-order listing: the root is entry 0 and each category precedes its children. Events'
// categoryIndex values refer to this order.
void cProjectReader::listCategories(sFileCategory& category, uint32_t& next)
{
    mProject.categories[next++] = &category;
    for (uint32_t i = 0; i < category.childCount; ++i)
        listCategories(category.children[i], next);
}

FMOD_RESULT cProjectReader::read(const char* defaultName)
{
    uint32_t magic = 0;
    if (!mIn.u32(magic) || !mIn.u32(mVersion))
    {
        truncated("the header");
        return mResult;
    }
    if (magic != kProjectMagic)
    {
        fail(FMOD_ERR_FORMAT, "not an event project (no \"FEV1\" at its start)");
        return mResult;
    }
    if (mVersion < kProjectMinVersion || mVersion > kProjectMaxVersion)
    {
        fail(FMOD_ERR_VERSION, "project version 0x%08X is outside 0x%08X to 0x%08X", mVersion, kProjectMinVersion,
             kProjectMaxVersion);
        return mResult;
    }
    mProject.version = mVersion;
    if (since(kVersionPropertyRecords))
        mIn.u32(mProject.instanceMemory);
    // Four bytes skipped from kVersionReserved on.
    if (since(kVersionReserved))
        mIn.skip(4);
    if (!mIn.ok())
    {
        truncated("the header");
        return mResult;
    }
    if (since(kVersionProjectName))
    {
        if (!string(mProject.name, "the project name"))
            return mResult;
    }
    else
    {
        // Older files store no project name, so the caller's default is copied into the arena.
        mProject.name = mProject.arena.copyString(defaultName, std::strlen(defaultName));
        if (mProject.name == nullptr)
        {
            fail(FMOD_ERR_MEMORY, "no room for the project name");
            return mResult;
        }
    }

    // Smallest bank record: a 5-byte name and one value (4), plus 4 when the second value is
    // present.
    const size_t minBank = kMinString + 4 + (since(kVersionBankSecondValue) ? 4 : 0);
    if (!table(mProject.bankCount, mProject.banks, minBank, "banks"))
        return mResult;
    for (uint32_t i = 0; i < mProject.bankCount; ++i)
    {
        sBankRecord& bank = mProject.banks[i];
        // Bit 0 of value marks a streamed bank (kBankRecordStreamed).
        mIn.u32(bank.value);
        if (since(kVersionBankSecondValue))
            mIn.u32(bank.secondValue);
        if (!mIn.ok())
        {
            truncated("a bank record");
            return mResult;
        }
        if (!string(bank.name, "a bank record"))
            return mResult;
    }

    // Categories are read before groups because event() checks categoryIndex against
    // categoryCount.
    if (!category(mProject.rootCategory, 1))
        return mResult;
    // The whole tree is counted first so the flat list can be allocated at its exact size.
    mProject.categoryCount = countCategories(mProject.rootCategory);
    mProject.categories = mProject.arena.allocateArray<sFileCategory*>(mProject.categoryCount);
    if (mProject.categories == nullptr)
    {
        fail(FMOD_ERR_MEMORY, "no room for %u categories", mProject.categoryCount);
        return mResult;
    }
    uint32_t next = 0;
    listCategories(mProject.rootCategory, next);

    const size_t minGroup = kMinString + 8 + (since(kVersionUserProperties) ? 4 : 0);
    if (!table(mProject.groupCount, mProject.groups, minGroup, "groups"))
        return mResult;
    for (uint32_t i = 0; i < mProject.groupCount; ++i)
    {
        new (&mProject.groups[i]) sGroup();
        mProject.groups[i].index = i;
        if (!group(mProject.groups[i], nullptr, 1))
            return mResult;
    }
    // Every event in every group has been numbered by now.
    mProject.eventCount = mEventIndex;

    uint32_t propertyCount = 0;
    uint32_t* modes = nullptr;
    float* volumes = nullptr;
    if (since(kVersionPropertyRecords))
    {
        // Each property record is a play mode and a volume, 8 bytes.
        if (!count(propertyCount, 8, "sound definition property records"))
            return mResult;
        modes = mProject.arena.allocateArray<uint32_t>(propertyCount);
        volumes = mProject.arena.allocateArray<float>(propertyCount);
        if (propertyCount > 0 && (modes == nullptr || volumes == nullptr))
        {
            fail(FMOD_ERR_MEMORY, "no room for %u property records", propertyCount);
            return mResult;
        }
        for (uint32_t i = 0; i < propertyCount; ++i)
        {
            mIn.u32(modes[i]);
            mIn.f32(volumes[i]);
        }
        if (!mIn.ok())
        {
            truncated("a property record");
            return mResult;
        }
    }
    // Smallest definition: a 5-byte name, an entry count (4), and either a record index (4) or
    // mode and volume (8).
    const size_t minDefinition = kMinString + 4 + (since(kVersionPropertyRecords) ? 4 : 8);
    if (!table(mProject.definitionCount, mProject.definitions, minDefinition, "sound definitions"))
        return mResult;
    for (uint32_t i = 0; i < mProject.definitionCount; ++i)
        if (!definition(mProject.definitions[i], propertyCount, modes, volumes))
            return mResult;
    // Sound references are checked only now, since definitions follow groups in the file.
    for (uint32_t i = 0; i < mProject.groupCount; ++i)
        if (!checkSounds(mProject.groups[i]))
            return mResult;

    if (since(kVersionReverbs))
    {
        const size_t minReverb = kMinString + 4 * kMinReverbValues;
        if (!table(mProject.reverbCount, mProject.reverbs, minReverb, "reverbs"))
            return mResult;
        for (uint32_t i = 0; i < mProject.reverbCount; ++i)
            if (!reverb(mProject.reverbs[i]))
                return mResult;
    }
    // Music comes last in the file, from kVersionMusic on.
    if (since(kVersionMusic) && !music())
        return mResult;
    // FMOD_OK when no stage failed.
    return mResult;
}

} // namespace

FMOD_RESULT readProject(const uint8_t* data, size_t size, const char* defaultName, sProject& project, char* why,
                        size_t whySize)
{
    // The message is cleared so a caller sees an empty string on success.
    if (whySize > 0)
        why[0] = '\0';
    cProjectReader reader(data, size, project, why, whySize);
    // A null default name is treated as empty, for files old enough to need it.
    return reader.read(defaultName != nullptr ? defaultName : "");
}

} // namespace snd
