/*
 * Turns the text of a sound description into an sProject in two passes. parse splits lines into
 * words, drops "#" comments, honours double quotes, and nests the lines between a statement ending
 * in "{" and its "}" into a statement tree. read then walks the top-level statements and fills in
 * banks (loading each sample file), the root category, sounds, reverbs, groups of events, and
 * music segments, themes and cues. Names that may be defined later, such as an event's category, a
 * layer's sounds and a wave entry's or segment's bank sample, are recorded with pointers to the
 * fields they fill and settled by resolve at the end. The vectors those pointers reach into are
 * reserved before filling so that they never move.
 */
#include "tools/audio/sound_description.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "platform/audio/format/bank_format.h"
#include "platform/audio/format/project_format.h"
#include "tools/audio/sound_files.h"

namespace AudioTool
{
namespace
{

// One line of the description with its words and, when the line ended in "{", the statements up to
// the matching "}".
struct sStatement
{
    // The 1-based line number, used in error messages.
    int mLine = 0;
    // The words after unquoting, without a block's trailing "{"; a stored statement always has at
    // least one word.
    std::vector<std::string> mWords;
    bool mBlock = false;
    std::vector<sStatement> mChildren;
};

// A mistake in the description: reported as "source:line: what".
struct sFault
{
    int mLine = 0;
    std::string mWhat;
};

// Holds the project being filled and the deferred look-ups between read and resolve. parse must
// run before read, and error is meaningful only after one of them has returned false.
class cReader
{
public:
    cReader(const std::string& sourceName, sProject& project) : mSource(sourceName), mProject(project)
    {
        const size_t slash = sourceName.find_last_of('/');
        // The description's folder with its trailing slash, prefixed to relative sample paths; it
        // is empty when the name has no slash.
        mFolder = slash == std::string::npos ? std::string() : sourceName.substr(0, slash + 1);
    }

    bool parse(const std::string& text, std::vector<sStatement>& top);
    bool read(const std::vector<sStatement>& top);
    std::string error() const { return mSource + ":" + std::to_string(mFault.mLine) + ": " + mFault.mWhat; }

private:
    // Only the first fault is kept, so later calls still return false without overwriting it. When
    // a check such as noBlock fails inside a larger condition, its more specific message is the
    // one reported.
    bool fail(int line, const std::string& what)
    {
        if (mFault.mWhat.empty())
            mFault = sFault{line, what};
        return false;
    }
    bool words(const sStatement& s, size_t least, size_t most, const char* form);
    bool noBlock(const sStatement& s);
    bool number(const sStatement& s, const std::string& word, double& value);
    bool whole(const sStatement& s, const std::string& word, uint32_t& value);
    bool name(const sStatement& s, const std::string& word, const char* what);

    bool bank(const sStatement& s);
    bool category(const sStatement& s, sCategory& category);
    bool sound(const sStatement& s);
    bool reverb(const sStatement& s);
    bool group(const sStatement& s, sGroup& group);
    bool event(const sStatement& s, sEvent& event);
    bool resolve();
    bool findCategory(const sCategory& category, const std::string& name, uint32_t& index, uint32_t& next) const;

    std::string mSource;
    std::string mFolder;
    sProject& mProject;
    sFault mFault;
    // Set by the first top-level category, which becomes mProject.mRoot; a second top-level
    // category is an error.
    bool mHaveRoot = false;
    // Names used before they are known, resolved at the end.
    struct sLayerUse
    {
        int mLine;
        // Points into a group's mEvents, which is reserved before filling so this pointer stays
        // valid.
        sEvent* mEvent;
        // The sound names of one layer line, in order.
        std::vector<std::string> mSounds;
    };
    struct sCategoryUse
    {
        int mLine;
        sEvent* mEvent;
        std::string mName;
    };
    // resolve fills mIndex with the sample's position in the named bank, and mWaveName, which is
    // null for segments, with the sample's name.
    struct sWaveUse
    {
        int mLine;
        // Points at the bank name stored in a sound entry or a segment.
        std::string* mBank;
        std::string mSample;
        uint32_t* mIndex;
        std::string* mWaveName;
    };
    std::vector<sLayerUse> mLayers;
    std::vector<sCategoryUse> mCategories;
    std::vector<sWaveUse> mWaves;
};

bool cReader::parse(const std::string& text, std::vector<sStatement>& top)
{
    // open is a stack of the statement lists being filled, with the innermost list last. Only the
    // innermost list ever grows, so the pointers to outer lists, and to the children of their last
    // element, stay valid.
    std::vector<std::vector<sStatement>*> open{&top};
    std::vector<int> openedAt;
    int line = 0;
    size_t at = 0;
    // Using <= also handles the text after the last newline; a text ending in "\n" yields one
    // final empty line, which is skipped.
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string raw = text.substr(at, end - at);
        at = end + 1;
        ++line;
        sStatement statement;
        statement.mLine = line;
        std::string word;
        bool quoted = false, inWord = false;
        for (size_t i = 0; i <= raw.size(); ++i)
        {
            // A virtual newline after the last character ends the last word and catches a quote
            // that is never closed.
            const char c = i < raw.size() ? raw[i] : '\n';
            if (quoted)
            {
                if (c == '"')
                    quoted = false;
                else if (c == '\n')
                    return fail(line, "a quoted word is not closed");
                else
                    word += c;
                continue;
            }
            if (c == '"')
            {
                // A quote only switches quoting on and off, so quoted and unquoted parts join into
                // one word: ab"c d"e gives the single word "abc de". inWord is set here so that ""
                // gives an empty word.
                quoted = inWord = true;
                continue;
            }
            // Spaces, tabs and carriage returns separate words, and "#" outside quotes ends the
            // line as a comment.
            if (c == '#' || c == '\n' || c == ' ' || c == '\t' || c == '\r')
            {
                if (inWord)
                    statement.mWords.push_back(word);
                word.clear();
                inWord = false;
                if (c == '#' || c == '\n')
                    break;
                continue;
            }
            word += c;
            inWord = true;
        }
        if (statement.mWords.empty())
            continue;
        // Only a line holding nothing but "}" closes a block; "} x" is an ordinary statement whose
        // first word is "}".
        if (statement.mWords.size() == 1 && statement.mWords[0] == "}")
        {
            if (open.size() == 1)
                return fail(line, "\"}\" closes no block");
            open.pop_back();
            openedAt.pop_back();
            continue;
        }
        // A trailing "{" opens a block for the statement on the same line: "bank sfx {" is stored
        // with the words "bank" and "sfx".
        if (statement.mWords.back() == "{")
        {
            statement.mWords.pop_back();
            statement.mBlock = true;
            if (statement.mWords.empty())
                return fail(line, "a block needs a statement before \"{\"");
        }
        open.back()->push_back(statement);
        if (statement.mBlock)
        {
            // Takes the children of the copy just stored in the list, since that copy, not the
            // local statement, receives the lines that follow.
            open.push_back(&open.back()->back().mChildren);
            openedAt.push_back(line);
        }
    }
    // The error is reported at the line of the innermost block still open.
    if (open.size() > 1)
        return fail(openedAt.back(), "this block is not closed");
    return true;
}

bool cReader::words(const sStatement& s, size_t least, size_t most, const char* form)
{
    // least and most count every word, including the keyword, and form is shown as the expected
    // spelling.
    if (s.mWords.size() < least || s.mWords.size() > most)
        return fail(s.mLine, std::string("write \"") + form + "\"");
    return true;
}

bool cReader::noBlock(const sStatement& s)
{
    return !s.mBlock || fail(s.mLine, "\"" + s.mWords[0] + "\" takes no block");
}

bool cReader::number(const sStatement& s, const std::string& word, double& value)
{
    errno = 0;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // Rejects empty words, trailing characters, values out of range (errno) and infinities.
    if (word.empty() || *end != '\0' || errno != 0 || !std::isfinite(value))
        return fail(s.mLine, "\"" + word + "\" is not a number");
    return true;
}

bool cReader::whole(const sStatement& s, const std::string& word, uint32_t& value)
{
    errno = 0;
    char* end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8. A leading "-" is refused because strtoull would
    // wrap the value around.
    const unsigned long long parsed = std::strtoull(word.c_str(), &end, 0);
    if (word.empty() || word[0] == '-' || *end != '\0' || errno != 0 || parsed > 0xFFFFFFFFull)
        return fail(s.mLine, "\"" + word + "\" is not a whole number from 0 to 4294967295");
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool cReader::name(const sStatement& s, const std::string& word, const char* what)
{
    if (word.empty())
        return fail(s.mLine, std::string("a ") + what + " needs a name");
    if (word.find('/') != std::string::npos)
        return fail(s.mLine, std::string("a ") + what + " name holds no \"/\": \"" + word + "\"");
    return true;
}

bool cReader::bank(const sStatement& s)
{
    // Up to four setting words may follow NAME, in any order and repeatable.
    if (!words(s, 2, 6, "bank NAME [fsb3] [compact] [streamed] {") || !name(s, s.mWords[1], "bank"))
        return false;
    // Bank names are compared exactly, unlike category names.
    for (const sBank& other : mProject.mBanks)
        if (other.mName == s.mWords[1])
            return fail(s.mLine, "a second bank named \"" + s.mWords[1] + "\"");
    sBank bank;
    bank.mName = s.mWords[1];
    for (size_t i = 2; i < s.mWords.size(); ++i)
    {
        const std::string& w = s.mWords[i];
        if (w == "fsb3")
            bank.mFsb4 = false;
        else if (w == "compact")
            bank.mCompact = true;
        else if (w == "streamed")
            bank.mStreamed = true;
        else
            return fail(s.mLine, "\"" + w + "\" is no bank setting (fsb3, compact, streamed)");
    }
    for (const sStatement& c : s.mChildren)
    {
        // The kind is checked before the word count, so any other child gets this message.
        if (c.mWords[0] != "sample")
            return fail(c.mLine, "a bank holds only \"sample NAME FILE [loop]\" lines");
        if (!words(c, 3, 4, "sample NAME FILE [loop]") || !noBlock(c) || !name(c, c.mWords[1], "sample"))
            return false;
        // The limit is snd::kSampleNameSize characters.
        if (c.mWords[1].size() > snd::kSampleNameSize)
            return fail(c.mLine, "sample names are at most 30 characters: \"" + c.mWords[1] + "\"");
        for (const sBankSample& other : bank.mSamples)
            if (other.mName == c.mWords[1])
                return fail(c.mLine, "a second sample named \"" + c.mWords[1] + "\"");
        const bool loop = c.mWords.size() == 4;
        if (loop && c.mWords[3] != "loop")
            return fail(c.mLine, "\"" + c.mWords[3] + "\" is not \"loop\"");
        const std::string& file = c.mWords[2];
        // A path starting with "/" is used as given; any other path is relative to the
        // description's folder, not the working directory.
        const std::string path = !file.empty() && file[0] == '/' ? file : mFolder + file;
        std::vector<uint8_t> bytes;
        std::string why;
        if (!readFile(path, bytes, why))
            return fail(c.mLine, why);
        sBankSample sample;
        sample.mName = c.mWords[1];
        // The last four characters, compared case-insensitively, choose the decoder: "BOOM.WAV" is
        // read as WAV, and a name shorter than four characters matches neither type.
        const std::string lower = file.size() >= 4 ? file.substr(file.size() - 4) : file;
        if (strcasecmp(lower.c_str(), ".wav") == 0)
        {
            sPcm pcm;
            if (!readWav(bytes, pcm, why))
                return fail(c.mLine, path + ": " + why);
            sample.mMode = snd::kSamplePcm16;
            sample.mFrequency = pcm.mRate;
            sample.mChannels = pcm.mChannels;
            sample.mLengthSamples = pcm.frames();
            // The 16-bit samples are copied byte for byte in host order, mSamples.size() * 2 bytes
            // in all; for example, 100 stereo frames give 400 bytes.
            sample.mData.resize(pcm.mSamples.size() * 2);
            std::memcpy(sample.mData.data(), pcm.mSamples.data(), sample.mData.size());
        }
        else if (strcasecmp(lower.c_str(), ".ogg") == 0)
        {
            sOggInfo info;
            if (!inspectOgg(bytes, info, why))
                return fail(c.mLine, path + ": " + why);
            sample.mMode = snd::kSampleVorbis;
            sample.mFrequency = info.mRate;
            sample.mChannels = info.mChannels;
            sample.mLengthSamples = info.mFrames;
            // An Ogg sample keeps its whole file as data; inspectOgg only supplies the rate, the
            // channel count and the frame count.
            sample.mData = std::move(bytes);
        }
        else
        {
            return fail(c.mLine, "a sample is a .wav or an .ogg file: \"" + file + "\"");
        }
        // This check also keeps mLoopEnd below from wrapping around.
        if (sample.mLengthSamples == 0)
            return fail(c.mLine, path + " holds no sound");
        if (loop)
        {
            sample.mMode |= snd::kSampleLoop;
            // The loop ends on the last frame, so a 1000-frame sample loops at frame 999.
            sample.mLoopEnd = sample.mLengthSamples - 1;
        }
        bank.mSamples.push_back(std::move(sample));
    }
    if (bank.mSamples.empty())
        return fail(s.mLine, "bank \"" + bank.mName + "\" holds no sample");
    mProject.mBanks.push_back(std::move(bank));
    return true;
}

bool cReader::category(const sStatement& s, sCategory& category)
{
    // Nine words allow NAME plus one each of volume V, pitch P and playbacks N BEHAVIOUR; a
    // setting given twice keeps its last value.
    if (!words(s, 2, 9, "category NAME [volume V] [pitch P] [playbacks N BEHAVIOUR]") ||
        !name(s, s.mWords[1], "category"))
        return false;
    category.mName = s.mWords[1];
    for (size_t i = 2; i < s.mWords.size(); ++i)
    {
        const std::string& w = s.mWords[i];
        double value = 0;
        if ((w == "volume" || w == "pitch") && i + 1 < s.mWords.size())
        {
            if (!number(s, s.mWords[++i], value))
                return false;
            (w == "volume" ? category.mVolume : category.mPitch) = static_cast<float>(value);
        }
        else if (w == "playbacks" && i + 2 < s.mWords.size())
        {
            // playbacks takes two whole numbers, the maximum count and then the behaviour, which
            // must be from 1 to 4.
            if (!whole(s, s.mWords[i + 1], category.mMaxPlaybacks) || !whole(s, s.mWords[i + 2], category.mBehaviour))
                return false;
            if (category.mBehaviour < 1 || category.mBehaviour > 4)
                return fail(s.mLine, "a category's behaviour is 1 to 4");
            i += 2;
        }
        else
        {
            return fail(s.mLine, "\"" + w + "\" is no category setting (volume V, pitch P, playbacks N BEHAVIOUR)");
        }
    }
    for (const sStatement& c : s.mChildren)
    {
        if (c.mWords[0] != "category")
            return fail(c.mLine, "a category holds only categories");
        // Sibling names are compared case-insensitively, as findCategory matches them. The size
        // test skips a bare "category" line, which the child's own word check then reports.
        for (const sCategory& other : category.mChildren)
            if (c.mWords.size() > 1 && strcasecmp(other.mName.c_str(), c.mWords[1].c_str()) == 0)
                return fail(c.mLine, "a second category named \"" + c.mWords[1] + "\" here");
        category.mChildren.emplace_back();
        if (!this->category(c, category.mChildren.back()))
            return false;
    }
    return true;
}

bool cReader::sound(const sStatement& s)
{
    if (!words(s, 2, 5, "sound NAME [random|sequential|program] [volume V] {") || !name(s, s.mWords[1], "sound"))
        return false;
    for (const sDefinition& other : mProject.mDefinitions)
        if (other.mName == s.mWords[1])
            return fail(s.mLine, "a second sound named \"" + s.mWords[1] + "\"");
    sDefinition definition;
    definition.mName = s.mWords[1];
    for (size_t i = 2; i < s.mWords.size(); ++i)
    {
        const std::string& w = s.mWords[i];
        double value = 0;
        if (w == "random")
            definition.mPlayMode = snd::kPlayRandom;
        else if (w == "sequential")
            definition.mPlayMode = snd::kPlaySequential;
        else if (w == "program")
            definition.mPlayMode = snd::kPlayProgramChooses;
        else if (w == "volume" && i + 1 < s.mWords.size() && number(s, s.mWords[i + 1], value))
            definition.mVolume = static_cast<float>(value), ++i;
        else
            return fail(s.mLine, "\"" + w + "\" is no sound setting (random, sequential, program, volume V)");
    }
    // The definition is stored before its entries are filled because wave entries leave pointers
    // into the stored mEntries for resolve. mDefinitions was reserved in read, so the stored
    // definition does not move when later sounds are added.
    mProject.mDefinitions.push_back(definition);
    sDefinition& stored = mProject.mDefinitions.back();
    // Reserved to the number of child lines, so push_back never reallocates and the pointers kept
    // in mWaves stay valid.
    stored.mEntries.reserve(s.mChildren.size());
    for (const sStatement& c : s.mChildren)
    {
        if (!noBlock(c))
            return false;
        sEntry entry;
        // settings is the number of words before an optional "weight W": 3 for wave and oscillator
        // entries, 1 for silence and program entries.
        size_t settings = 1;
        const std::string& kind = c.mWords[0];
        if (kind == "wave")
        {
            if (c.mWords.size() < 3)
                return fail(c.mLine, "write \"wave BANK SAMPLE [weight W]\"");
            entry.mType = snd::kEntryWaveform;
            entry.mBankName = c.mWords[1];
            settings = 3;
        }
        else if (kind == "oscillator")
        {
            static const char* const shapes[] = {"sine", "square", "saw", "triangle", "noise"};
            if (c.mWords.size() < 3)
                return fail(c.mLine, "write \"oscillator sine|square|saw|triangle|noise HZ [weight W]\"");
            entry.mType = snd::kEntryOscillator;
            // 5 is past the end of the table and marks an unknown shape; a match sets the table
            // index, from sine at 0 to noise at 4.
            entry.mShape = 5;
            for (uint32_t k = 0; k < 5; ++k)
                if (c.mWords[1] == shapes[k])
                    entry.mShape = k;
            if (entry.mShape == 5)
                return fail(c.mLine, "\"" + c.mWords[1] + "\" is no oscillator shape");
            if (!whole(c, c.mWords[2], entry.mFrequency))
                return false;
            settings = 3;
        }
        else if (kind == "silence")
        {
            entry.mType = snd::kEntrySilence;
        }
        else if (kind == "program")
        {
            entry.mType = snd::kEntryProgram;
        }
        else
        {
            return fail(c.mLine, "a sound holds wave, oscillator, silence and program entries, not \"" + kind + "\"");
        }
        // "wave sfx boom weight 3" has 5 = 3 + 2 words and sets the weight to 3, while "wave sfx
        // boom loud" has 4 words and fails. An entry without a weight keeps sEntry's default.
        if (c.mWords.size() == settings + 2 && c.mWords[settings] == "weight")
        {
            if (!whole(c, c.mWords[settings + 1], entry.mWeight))
                return false;
        }
        else if (c.mWords.size() != settings)
        {
            return fail(c.mLine, "an entry ends with an optional \"weight W\"");
        }
        stored.mEntries.push_back(entry);
        // The sample name is kept by value, while the bank name, index and wave name are reached
        // through pointers into the stored entry.
        if (entry.mType == snd::kEntryWaveform)
            mWaves.push_back(sWaveUse{c.mLine, &stored.mEntries.back().mBankName, c.mWords[2],
                                      &stored.mEntries.back().mSampleIndex, &stored.mEntries.back().mWaveName});
    }
    return true;
}

bool cReader::reverb(const sStatement& s)
{
    // A reverb takes only its name, and reverb names are not checked for duplicates.
    if (!words(s, 2, 2, "reverb NAME {") || !name(s, s.mWords[1], "reverb"))
        return false;
    sReverb reverb;
    reverb.mName = s.mWords[1];
    FMOD_REVERB_PROPERTIES& p = reverb.mProperties;
    // Field names map to the members they set and are case-sensitive; fields that are not written
    // keep sReverb's initial values.
    const std::map<std::string, int*> ints = {{"instance", &p.instance},       {"environment", &p.environment},
                                              {"room", &p.room},               {"roomHF", &p.roomHF},
                                              {"roomLF", &p.roomLF},           {"reflections", &p.reflections},
                                              {"reverb", &p.reverb}};
    const std::map<std::string, float*> floats = {
        {"environmentSize", &p.environmentSize},   {"environmentDiffusion", &p.environmentDiffusion},
        {"decayTime", &p.decayTime},               {"decayHFRatio", &p.decayHFRatio},
        {"decayLFRatio", &p.decayLFRatio},         {"reflectionsDelay", &p.reflectionsDelay},
        {"reverbDelay", &p.reverbDelay},           {"echoTime", &p.echoTime},
        {"echoDepth", &p.echoDepth},               {"modulationTime", &p.modulationTime},
        {"modulationDepth", &p.modulationDepth},   {"airAbsorptionHF", &p.airAbsorptionHF},
        {"hfReference", &p.hfReference},           {"lfReference", &p.lfReference},
        {"roomRolloffFactor", &p.roomRolloffFactor}, {"diffusion", &p.diffusion},
        {"density", &p.density}};
    for (const sStatement& c : s.mChildren)
    {
        if (!noBlock(c))
            return false;
        const std::string& field = c.mWords[0];
        double value = 0;
        // The two pan fields take three numbers: X, Y and Z.
        if (field == "reflectionsPan" || field == "reverbPan")
        {
            if (c.mWords.size() != 4)
                return fail(c.mLine, "write \"" + field + " X Y Z\"");
            float* pan = field == "reflectionsPan" ? p.reflectionsPan : p.reverbPan;
            for (int k = 0; k < 3; ++k)
            {
                if (!number(c, c.mWords[k + 1], value))
                    return false;
                pan[k] = static_cast<float>(value);
            }
            continue;
        }
        if (c.mWords.size() != 2)
            return fail(c.mLine, "write \"FIELD VALUE\"");
        if (field == "flags")
        {
            if (!whole(c, c.mWords[1], p.flags))
                return false;
        }
        else if (auto i = ints.find(field); i != ints.end())
        {
            if (!number(c, c.mWords[1], value))
                return false;
            // Integer fields need an integral value within ±2147483647, so "1.5" and "3e9" both
            // fail.
            if (value != std::floor(value) || std::fabs(value) > 2147483647.0)
                return fail(c.mLine, field + " is a whole number");
            *i->second = static_cast<int>(value);
        }
        else if (auto f = floats.find(field); f != floats.end())
        {
            if (!number(c, c.mWords[1], value))
                return false;
            *f->second = static_cast<float>(value);
        }
        else
        {
            return fail(c.mLine, "\"" + field + "\" is no reverb field");
        }
    }
    mProject.mReverbs.push_back(reverb);
    return true;
}

bool cReader::event(const sStatement& s, sEvent& event)
{
    // Sixteen words allow NAME plus each optional setting once; a setting given again overwrites
    // the earlier value.
    if (!words(s, 2, 16, "event NAME [volume V] [pitch P] [priority N] [instances N] [fail] [3d MIN MAX] "
                         "[category NAME] {") ||
        !name(s, s.mWords[1], "event"))
        return false;
    event.mName = s.mWords[1];
    for (size_t i = 2; i < s.mWords.size(); ++i)
    {
        const std::string& w = s.mWords[i];
        // A setting that needs a value is taken only when a word follows it; otherwise it falls to
        // the last else.
        const bool valued = i + 1 < s.mWords.size();
        double value = 0;
        if ((w == "volume" || w == "pitch") && valued)
        {
            if (!number(s, s.mWords[++i], value))
                return false;
            (w == "volume" ? event.mVolume : event.mPitch) = static_cast<float>(value);
        }
        else if ((w == "priority" || w == "instances") && valued)
        {
            if (!whole(s, s.mWords[++i], w == "priority" ? event.mPriority : event.mMaxInstances))
                return false;
            if (w == "instances" && event.mMaxInstances == 0)
                return fail(s.mLine, "an event needs at least one instance");
        }
        else if (w == "fail")
        {
            event.mLimitBehaviour = snd::kLimitFail;
        }
        else if (w == "3d" && i + 2 < s.mWords.size())
        {
            double low = 0, high = 0;
            if (!number(s, s.mWords[i + 1], low) || !number(s, s.mWords[i + 2], high))
                return false;
            if (low < 0 || high < low)
                return fail(s.mLine, "3d distances need 0 <= MIN <= MAX");
            event.m3D = true;
            event.mMinDistance = static_cast<float>(low);
            event.mMaxDistance = static_cast<float>(high);
            i += 2;
        }
        else if (w == "category" && valued)
        {
            // The category name is looked up in resolve, after the root category has been read,
            // wherever it appears in the text.
            mCategories.push_back(sCategoryUse{s.mLine, &event, s.mWords[++i]});
        }
        else
        {
            return fail(s.mLine, "\"" + w + "\" is no event setting");
        }
    }
    for (const sStatement& c : s.mChildren)
    {
        // Because fail keeps the first fault, a layer line with a block reports noBlock's message
        // rather than this one.
        if (c.mWords[0] != "layer" || c.mWords.size() < 2 || !noBlock(c))
            return fail(c.mLine, "an event holds only \"layer SOUND [SOUND ...]\" lines");
        // Layer lines are kept in order and become the event's layers in that same order during
        // resolve.
        mLayers.push_back(sLayerUse{c.mLine, &event, std::vector<std::string>(c.mWords.begin() + 1, c.mWords.end())});
    }
    return true;
}

bool cReader::group(const sStatement& s, sGroup& group)
{
    if (!words(s, 2, 2, "group NAME {") || !name(s, s.mWords[1], "group"))
        return false;
    group.mName = s.mWords[1];
    // Only children whose first word is "group" or "event" are counted, matching the emplace_back
    // calls below.
    size_t groups = 0, events = 0;
    for (const sStatement& c : s.mChildren)
    {
        groups += c.mWords[0] == "group";
        events += c.mWords[0] == "event";
    }
    // Reserved up front: the deferred look-ups hold pointers into them.
    group.mGroups.reserve(groups);
    group.mEvents.reserve(events);
    for (const sStatement& c : s.mChildren)
    {
        const std::string& kind = c.mWords[0];
        if (kind == "property")
        {
            if (!words(c, 4, 4, "property NAME int|float|string VALUE") || !noBlock(c))
                return false;
            sUserProperty property;
            property.mName = c.mWords[1];
            double value = 0;
            if (c.mWords[2] == "string")
            {
                property.mType = snd::kUserPropertyString;
                property.mText = c.mWords[3];
            }
            else if (c.mWords[2] == "int" && number(c, c.mWords[3], value) && value == std::floor(value) &&
                     std::fabs(value) <= 2147483647.0)
            {
                property.mType = snd::kUserPropertyInt;
                // Stores the integer's two's-complement bits, so -1 gives 0xFFFFFFFF.
                property.mBits = static_cast<uint32_t>(static_cast<int32_t>(value));
            }
            else if (c.mWords[2] == "float" && number(c, c.mWords[3], value))
            {
                const float f = static_cast<float>(value);
                property.mType = snd::kUserPropertyFloat;
                // The float's raw bits are copied into mBits.
                std::memcpy(&property.mBits, &f, 4);
            }
            else
            {
                return fail(c.mLine, "write \"property NAME int|float|string VALUE\" with a value of that type");
            }
            group.mProperties.push_back(property);
        }
        else if (kind == "group")
        {
            // Sibling groups and events are compared by exact name, and property names are not
            // checked for duplicates.
            for (const sGroup& other : group.mGroups)
                if (c.mWords.size() > 1 && other.mName == c.mWords[1])
                    return fail(c.mLine, "a second group named \"" + c.mWords[1] + "\" here");
            group.mGroups.emplace_back();
            if (!this->group(c, group.mGroups.back()))
                return false;
        }
        else if (kind == "event")
        {
            for (const sEvent& other : group.mEvents)
                if (c.mWords.size() > 1 && other.mName == c.mWords[1])
                    return fail(c.mLine, "a second event named \"" + c.mWords[1] + "\" here");
            group.mEvents.emplace_back();
            if (!event(c, group.mEvents.back()))
                return false;
        }
        else
        {
            return fail(c.mLine, "a group holds properties, groups and events, not \"" + kind + "\"");
        }
    }
    return true;
}

bool cReader::findCategory(const sCategory& category, const std::string& name, uint32_t& index,
                           uint32_t& next) const
{
    // Numbers categories in preorder, giving each node a number before its children. With a root
    // "master" holding "sfx" (which holds "ui") and "music", master is 0, sfx 1, ui 2 and music 3.
    // Names match case-insensitively, and the first match in that order wins.
    const uint32_t mine = next++;
    if (strcasecmp(category.mName.c_str(), name.c_str()) == 0)
    {
        index = mine;
        return true;
    }
    for (const sCategory& child : category.mChildren)
        if (findCategory(child, name, index, next))
            return true;
    return false;
}

bool cReader::resolve()
{
    // Runs after every statement has been read, so a category, sound, bank or sample may be named
    // before its own statement; the first failing look-up ends the read.
    for (const sCategoryUse& use : mCategories)
    {
        // Numbering restarts at the root for each use.
        uint32_t next = 0;
        if (!findCategory(mProject.mRoot, use.mName, use.mEvent->mCategory, next))
            return fail(use.mLine, "no category named \"" + use.mName + "\"");
    }
    for (const sLayerUse& use : mLayers)
    {
        std::vector<uint32_t> layer;
        for (const std::string& soundName : use.mSounds)
        {
            size_t index = 0;
            // Sounds are found by exact name, and the index stored is the definition's position in
            // mProject.mDefinitions.
            while (index < mProject.mDefinitions.size() && mProject.mDefinitions[index].mName != soundName)
                ++index;
            if (index == mProject.mDefinitions.size())
                return fail(use.mLine, "no sound named \"" + soundName + "\"");
            layer.push_back(static_cast<uint32_t>(index));
        }
        use.mEvent->mLayers.push_back(layer);
        // The total over all of an event's layers is checked after each layer is added: with a
        // limit of 16, layers of 10 and 7 sounds fail at the second layer. The limit is
        // snd::kEventMaxSounds.
        size_t total = 0;
        for (const std::vector<uint32_t>& l : use.mEvent->mLayers)
            total += l.size();
        if (total > snd::kEventMaxSounds)
            return fail(use.mLine, "an event plays at most 16 sounds");
    }
    for (const sWaveUse& use : mWaves)
    {
        const sBank* bank = nullptr;
        for (const sBank& b : mProject.mBanks)
            if (b.mName == *use.mBank)
                bank = &b;
        if (bank == nullptr)
            return fail(use.mLine, "no bank named \"" + *use.mBank + "\"");
        size_t index = 0;
        while (index < bank->mSamples.size() && bank->mSamples[index].mName != use.mSample)
            ++index;
        if (index == bank->mSamples.size())
            return fail(use.mLine, "bank \"" + bank->mName + "\" has no sample named \"" + use.mSample + "\"");
        *use.mIndex = static_cast<uint32_t>(index);
        // Segments pass a null mWaveName and receive only the index.
        if (use.mWaveName != nullptr)
            *use.mWaveName = use.mSample;
    }
    return true;
}

bool cReader::read(const std::vector<sStatement>& top)
{
    // Counted before any statement is read, so the reserves below hold every top-level group and
    // sound and the pointers taken during reading stay valid.
    size_t groups = 0, sounds = 0;
    for (const sStatement& s : top)
    {
        groups += s.mWords[0] == "group";
        sounds += s.mWords[0] == "sound";
    }
    mProject.mGroups.reserve(groups);
    mProject.mDefinitions.reserve(sounds);
    // Parallel to mProject.mSegments: each segment's line and sample name, turned into wave
    // look-ups once mSegments has stopped growing.
    std::vector<int> segmentLines;
    std::vector<std::string> segmentSamples;
    for (const sStatement& s : top)
    {
        const std::string& kind = s.mWords[0];
        if (kind == "project" || kind == "version" || kind == "instanceMemory")
        {
            if (!words(s, 2, 2, (kind + " VALUE").c_str()) || !noBlock(s))
                return false;
            if (kind == "project")
                mProject.mName = s.mWords[1];
            else if (!whole(s, s.mWords[1], kind == "version" ? mProject.mVersion : mProject.mInstanceMemory))
                return false;
        }
        else if (kind == "bank")
        {
            if (!bank(s))
                return false;
        }
        else if (kind == "category")
        {
            if (mHaveRoot)
                return fail(s.mLine, "there is one root category; nest the others in it");
            mHaveRoot = true;
            if (!category(s, mProject.mRoot))
                return false;
        }
        else if (kind == "sound")
        {
            if (!sound(s))
                return false;
        }
        else if (kind == "reverb")
        {
            if (!reverb(s))
                return false;
        }
        else if (kind == "group")
        {
            for (const sGroup& other : mProject.mGroups)
                if (s.mWords.size() > 1 && other.mName == s.mWords[1])
                    return fail(s.mLine, "a second group named \"" + s.mWords[1] + "\"");
            mProject.mGroups.emplace_back();
            if (!group(s, mProject.mGroups.back()))
                return false;
        }
        else if (kind == "segment")
        {
            sSegment segment;
            if (!words(s, 4, 4, "segment ID BANK SAMPLE") || !noBlock(s) || !whole(s, s.mWords[1], segment.mId))
                return false;
            for (const sSegment& other : mProject.mSegments)
                if (other.mId == segment.mId)
                    return fail(s.mLine, "a second segment " + s.mWords[1]);
            segment.mBankName = s.mWords[2];
            mProject.mSegments.push_back(segment);
            segmentLines.push_back(s.mLine);
            segmentSamples.push_back(s.mWords[3]);
        }
        else if (kind == "theme")
        {
            sTheme theme;
            // Up to 998 words may follow the ID; a "loop" right after the ID makes the theme loop.
            if (!words(s, 3, 1000, "theme ID [loop] SEGMENT_ID ...") || !noBlock(s) || !whole(s, s.mWords[1], theme.mId))
                return false;
            size_t i = 2;
            if (s.mWords[2] == "loop")
                theme.mLoops = true, ++i;
            for (; i < s.mWords.size(); ++i)
            {
                uint32_t id = 0;
                if (!whole(s, s.mWords[i], id))
                    return false;
                bool known = false;
                for (const sSegment& segment : mProject.mSegments)
                    known |= segment.mId == id;
                // Segment ids must be defined above the theme; theme ids themselves are not
                // checked for duplicates.
                if (!known)
                    return fail(s.mLine, "no segment " + s.mWords[i] + " (segments come before their themes)");
                theme.mSegments.push_back(id);
            }
            mProject.mThemes.push_back(theme);
        }
        else if (kind == "cue")
        {
            sCue cue;
            if (!words(s, 4, 4, "cue ID NAME THEME_ID") || !noBlock(s) || !whole(s, s.mWords[1], cue.mId) ||
                !whole(s, s.mWords[3], cue.mTheme))
                return false;
            cue.mName = s.mWords[2];
            bool known = false;
            for (const sTheme& theme : mProject.mThemes)
                known |= theme.mId == cue.mTheme;
            if (!known)
                return fail(s.mLine, "no theme " + s.mWords[3] + " (themes come before their cues)");
            // Cue ids and cue names must both be unique, and names are compared exactly.
            for (const sCue& other : mProject.mCues)
                if (other.mId == cue.mId || other.mName == cue.mName)
                    return fail(s.mLine, "a second cue " + s.mWords[1] + " or \"" + cue.mName + "\"");
            mProject.mCues.push_back(cue);
        }
        else
        {
            return fail(s.mLine, "\"" + kind + "\" is no statement of a sound description");
        }
    }
    // Added only now, once mSegments no longer grows, so the pointers into it stay valid.
    for (size_t i = 0; i < mProject.mSegments.size(); ++i)
        mWaves.push_back(sWaveUse{segmentLines[i], &mProject.mSegments[i].mBankName, segmentSamples[i],
                                  &mProject.mSegments[i].mSampleIndex, nullptr});
    return resolve();
}

} // namespace

bool readSoundDescription(const std::string& text, const std::string& sourceName, sProject& project,
                          std::string& error)
{
    cReader reader(sourceName, project);
    std::vector<sStatement> top;
    // On failure, error holds "source:line: what" and project may already hold part of the
    // description.
    if (!reader.parse(text, top) || !reader.read(top))
    {
        error = reader.error();
        return false;
    }
    return true;
}

} // namespace AudioTool
