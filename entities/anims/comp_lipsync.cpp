/*
 * Plays lip-sync for speech lines by driving the model's viseme animations on one channel.
 * loadAssets builds a phoneme-to-viseme table from the script table named by mPhonemeTableName. It
 * then loads the current language's speech.bin and indexes each line by its lowercased name.
 * startLipsync picks a line, and each update finds the key frame for the elapsed time and adds its
 * phoneme strengths to the mapped viseme records. With no line active, the viseme named "X" is
 * blended in as silence. A change of language reloads everything into the same heap.
 */
#include "entities/anims/comp_lipsync.h"

#include <cmath>
#include <new>

#include "entities/anims/comp_anims.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "game/script/binary_file.h"
#include "game/script/script.h"
#include "services/text/language.h"

namespace Entity
{

namespace
{

// Initial reserve sizes for the line table and the phoneme table.
constexpr int kSpeechLineBuckets = 1500;
constexpr int kPhonemeBuckets = 50;
// Seconds the silence viseme takes to blend in from strength 0.
constexpr float kSilenceBlendTime = 0.4f;
// The second count byte counts 255 frames, not 256.
constexpr int kCountByteBase = 255;

cFxString<char> speechPath(const cFxString<char>& language)
{
    return cFxString<char>::format("@app:lipsync/%s/speech.bin", language.getCStr());
}

} // namespace

cCompLipsync::cCompLipsync(int channel, Script::cScript& script) : mChannel(channel), mScript(script) {}

// Frees the heap-held speech data and tables if they are still loaded.
cCompLipsync::~cCompLipsync()
{
    if (mLoaded)
        unloadAssets();
}

void cCompLipsync::addVisemeAnim(cFxString<char> visemeName, sAnim& anim)
{
    // A full viseme array reports an error and drops the new viseme; existing mappings are
    // untouched.
    if (mVisemeCount == kMaxVisemes)
    {
        FxReportError("viseme \"%s\" not added: the lip-sync holds %d visemes", visemeName.getCStr(),
                      kMaxVisemes);
        return;
    }
    mVisemes[mVisemeCount].mName = visemeName;
    mVisemes[mVisemeCount].mAnim = &anim;
    ++mVisemeCount;
    // Forces resolveAnims to rebuild the phoneme-to-record mapping so it includes this viseme.
    mAnimsResolved = false;
}

sAnim* cCompLipsync::getAnimFromVisemeName(const cFxString<char>& name) const
{
    for (int i = 0; i < mVisemeCount; ++i)
    {
        if (mVisemes[i].mName == name)
            return mVisemes[i].mAnim;
    }
    return nullptr;
}

void cCompLipsync::loadAssets(cFxMemoryHeap& heap)
{
    // Loading twice releases the previous data first, so nothing leaks.
    if (mLoaded)
        unloadAssets();
    mHeap = &heap;
    mLoaded = true;
    mAnimsResolved = false;
    mSpeechLines.setHeaps(&heap, &heap);
    mSpeechLines.reserve(kSpeechLineBuckets);
    mPhonemeToViseme.setHeaps(&heap, &heap);
    mPhonemeToViseme.reserve(kPhonemeBuckets);
    // The phoneme table is built before the binary data; the lazily resolved mapping reads it on
    // the first update.
    createVisemes();
    loadBinaryData(heap);
    initSpeechLineTable();
}

void cCompLipsync::unloadAssets()
{
    // A second unload, or one without a load, does nothing.
    if (!mLoaded)
        return;
    // The active line points into the data freed below.
    mActive = false;
    mFirstKeyFrame = nullptr;
    mCursorKeyFrame = nullptr;
    mSpeechLines.shutdown();
    mPhonemeToViseme.shutdown();
    mAnimsResolved = false;
    if (mSpeechData != nullptr)
    {
        // The binary file was built with placement new in heap memory, so it is destroyed by hand
        // and then freed with the size it was allocated with.
        mSpeechData->~cBinaryFile();
        mHeap->free(mSpeechData, static_cast<int>(sizeof(File::cBinaryFile)));
        mSpeechData = nullptr;
    }
    mDataEnd = nullptr;
    mLoaded = false;
}

void cCompLipsync::createVisemes()
{
    // Each child i of the script table holds the viseme name at [i]/[0]/[0] and its phoneme names
    // under [i]/[1]; an entry without a readable viseme name is skipped.
    const int visemes = mScript.getChildCount(mPhonemeTableName);
    for (int i = 0; i < visemes; ++i)
    {
        cFxString<char> viseme;
        if (!mScript.tryReadString(mPhonemeTableName, cFxString<char>::format("[%d]/[0]/[0]", i), viseme))
            continue;
        const int phonemes =
            mScript.getChildCount(cFxString<char>::format("%s/[%d]/[1]", mPhonemeTableName.getCStr(), i));
        for (int j = 0; j < phonemes; ++j)
        {
            cFxString<char> phoneme;
            if (mScript.tryReadString(mPhonemeTableName, cFxString<char>::format("[%d]/[1]/[%d]", i, j),
                                      phoneme))
                mPhonemeToViseme.add(viseme, phoneme.toLower());
        }
    }
}

void cCompLipsync::loadBinaryData(cFxMemoryHeap& heap)
{
    mLanguage = Language::getCurrentLanguagePath();
    void* memory = heap.alloc(static_cast<int>(sizeof(File::cBinaryFile)));
    // A failed allocation leaves mSpeechData null, and initSpeechLineTable then adds no lines.
    if (memory == nullptr)
        return;
    mSpeechData = new (memory) File::cBinaryFile(speechPath(mLanguage), heap);
    if (mSpeechData->getBinaryData() == nullptr)
        FxReportError("lip-sync data \"%s\" missing or empty: every line is silent",
                      cFxFile::storedSpelling(speechPath(mLanguage)).getCStr());
}

void cCompLipsync::initSpeechLineTable()
{
    if (mSpeechData == nullptr || mSpeechData->getBinaryData() == nullptr)
        return;
    const char* const data = static_cast<const char*>(mSpeechData->getBinaryData());
    mDataEnd = data + mSpeechData->getBinaryDataSize();
    const char* p = data;
    // Each record is a NUL-terminated name, two count bytes, and then that many key frames, each
    // one an entry-count byte followed by two bytes per entry.
    while (p < mDataEnd)
    {
        const char* const lineStart = p;
        mReadValid = true;
        const cFxString<char> name = readStringFromBin(p);
        const char* const countBytes = p;
        const int keyFrames = getNumKeyFramesFromBin(p);
        for (int k = 0; k < keyFrames && mReadValid; ++k)
        {
            // A key frame needs 1 + 2 × entries bytes; for example, entries 3 needs 7 bytes from
            // p, otherwise the data counts as cut short.
            const int entries = p < mDataEnd ? static_cast<uint8_t>(*p) : -1;
            if (entries < 0 || mDataEnd - p - 1 < 2 * entries)
                mReadValid = false;
            else
                p = nextKeyFrame(p);
        }
        if (!mReadValid)
        {
            FxReportError(
                "lip-sync data \"%s\" cut short in the line at byte %d: the lines from there on are "
                "unknown",
                cFxFile::storedSpelling(speechPath(mLanguage)).getCStr(), static_cast<int>(lineStart - data));
            return;
        }
        // The stored pointer is at the count bytes, so startLipsync reads the count again and
        // lands on the first key frame.
        mSpeechLines.add(countBytes, name.toLower());
    }
}

cFxString<char> cCompLipsync::readStringFromBin(const char*& p)
{
    // A name with no terminator before the data end marks the read invalid and moves p to the end.
    const char* end = p;
    while (end < mDataEnd && *end != '\0')
        ++end;
    if (end == mDataEnd)
    {
        mReadValid = false;
        p = mDataEnd;
        return cFxString<char>();
    }
    const cFxString<char> text(p, static_cast<int>(end - p));
    p = end + 1;
    return text;
}

int cCompLipsync::getNumKeyFramesFromBin(const char*& p)
{
    if (mDataEnd - p < 2)
    {
        mReadValid = false;
        p = mDataEnd;
        return 0;
    }
    // Bytes 4 and 1 give 4 + 255 × 1 = 259 key frames.
    const int count = static_cast<uint8_t>(p[0]) + kCountByteBase * static_cast<uint8_t>(p[1]);
    p += 2;
    return count;
}

const char* cCompLipsync::nextKeyFrame(const char* keyFrame)
{
    // One count byte and two bytes per entry; an entry count of 2 advances 5 bytes.
    return keyFrame + 1 + 2 * static_cast<uint8_t>(*keyFrame);
}

void cCompLipsync::startLipsync(cFxString<char> lineName)
{
    // Names match without regard to case; an unknown name leaves whatever was playing unchanged.
    const char* const* line = mSpeechLines.find(lineName.toLower());
    if (line == nullptr)
        return;
    const char* p = *line;
    mKeyFrameCount = getNumKeyFramesFromBin(p);
    mTime = mStartTime;
    mActive = true;
    // A line of no key frames has duration 0, so update stops it as soon as the time reaches 0.
    mDuration = static_cast<float>(mKeyFrameCount) / kKeyFramesPerSecond;
    mFirstKeyFrame = p;
    mCursorIndex = 0;
    mCursorKeyFrame = p;
}

void cCompLipsync::stopLipsync()
{
    clearVisemeAnims();
    startSilence();
    mActive = false;
    mFirstKeyFrame = nullptr;
    mCursorKeyFrame = nullptr;
}

void cCompLipsync::update(float timeStep)
{
    // When the language changes, the active line is dropped and the data for the new language is
    // loaded into the same heap.
    if (mLoaded && Language::getCurrentLanguagePath() != mLanguage)
    {
        cFxMemoryHeap& heap = *mHeap;
        stopLipsync();
        unloadAssets();
        loadAssets(heap);
    }
    // startSilence only starts the silence record when it is stopped, so calling it every frame is
    // harmless.
    if (!mActive)
    {
        startSilence();
        return;
    }
    mTime += timeStep;
    if (mTime >= mDuration)
    {
        stopLipsync();
        return;
    }
    clearVisemeAnims();
    // A line of no key frames shows nothing, even at a time before its
    // start (reached by a negative step), where it has no key frame 0.
    if (mKeyFrameCount == 0)
        return;
    constexpr float kKeyFrameTime = 1.0f / kKeyFramesPerSecond;
    // With 10 key frames, a floor of 10 just below the end is clamped to 9.
    int k = static_cast<int>(std::floor(kKeyFramesPerSecond * mTime));
    // Rounding can put a time just below the end on the frame after the
    // last, and a negative step before the first.
    if (k >= mKeyFrameCount)
        k = mKeyFrameCount - 1;
    if (k < 0)
        k = 0;
    // The fraction of the way through the current key frame, from 0 up to 1.
    const float f = kKeyFramesPerSecond * std::fmod(mTime, kKeyFrameTime);
    const char* const key = keyFrameAt(k);
    // Both on key frame k: the line steps at 30 frames a second.
    addKeyFrameStrengths(1.0f - f, key);
    // The two weights sum to 1, so each entry adds its full strength / 255.
    addKeyFrameStrengths(f, key);
}

const char* cCompLipsync::keyFrameAt(int k)
{
    // The cursor only walks forwards; a earlier frame restarts the walk from the first key frame,
    // so steady playback moves it at most a few frames per update.
    if (k < mCursorIndex)
    {
        mCursorIndex = 0;
        mCursorKeyFrame = mFirstKeyFrame;
    }
    for (; mCursorIndex < k; ++mCursorIndex)
        mCursorKeyFrame = nextKeyFrame(mCursorKeyFrame);
    return mCursorKeyFrame;
}

void cCompLipsync::resolveAnims()
{
    if (mAnimsResolved)
        return;
    mAnimsResolved = true;
    // Each phoneme index maps through its viseme name to a record, or to null when either link is
    // missing.
    for (int i = 0; i < kPhonemeCount; ++i)
    {
        const cFxString<char>* viseme = mPhonemeToViseme.find(cFxString<char>(mPhonemes[i]).toLower());
        mPhonemeAnims[i] = viseme != nullptr ? getAnimFromVisemeName(*viseme) : nullptr;
    }
    mMappedAnimCount = 0;
    // Collects every distinct record any mapped viseme uses, so clearVisemeAnims stops each one
    // once.
    for (const cFxString<char>* viseme = mPhonemeToViseme.getFirst(); viseme != nullptr;
         viseme = mPhonemeToViseme.getNext(*viseme))
    {
        sAnim* anim = getAnimFromVisemeName(*viseme);
        if (anim == nullptr)
            continue;
        bool listed = false;
        for (int i = 0; i < mMappedAnimCount && !listed; ++i)
            listed = mMappedAnims[i] == anim;
        if (!listed)
            mMappedAnims[mMappedAnimCount++] = anim;
    }
    mSilenceAnim = getAnimFromVisemeName("X");
}

void cCompLipsync::addKeyFrameStrengths(float weight, const char* keyFrame)
{
    resolveAnims();
    const int entries = static_cast<uint8_t>(keyFrame[0]);
    for (int e = 0; e < entries; ++e)
    {
        const int8_t phoneme = static_cast<int8_t>(keyFrame[1 + 2 * e]);
        const uint8_t strength = static_cast<uint8_t>(keyFrame[2 + 2 * e]);
        // Phoneme bytes outside the phoneme table are ignored.
        if (phoneme < 0 || phoneme >= kPhonemeCount)
            continue;
        sAnim* anim = mPhonemeAnims[phoneme];
        if (anim == nullptr)
            continue;
        // A zero-strength entry does not start a stopped record; strengths add up, so two phonemes
        // on the same viseme add their strengths together.
        if (!anim->isPlaying() && strength != 0)
            anim->start(eAnimStyle_ForwardLooped, mChannel, eAnimInterruptible_Yes);
        anim->mStrength += weight * static_cast<float>(strength) / 255.0f;
    }
}

void cCompLipsync::clearVisemeAnims()
{
    resolveAnims();
    // Stops every mapped viseme record without blending; update calls this before each key frame's
    // strengths are added again.
    for (int i = 0; i < mMappedAnimCount; ++i)
        mMappedAnims[i]->stop();
}

void cCompLipsync::startSilence()
{
    resolveAnims();
    sAnim* silence = mSilenceAnim;
    if (silence != nullptr && !silence->isPlaying())
        silence->start(eAnimStyle_ForwardLooped, kSilenceBlendTime, mChannel, eAnimInterruptible_Yes);
}

} // namespace Entity
