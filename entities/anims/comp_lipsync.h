// The lip-sync of the host character: plays the visemes of a spoken line's
// key frames (30 a second, from the language's "speech.bin") on one channel
// of the host's animation records, and blends the silence viseme "X" in
// when no line plays. The script's table g_phonemeToViseme groups the 40
// phonemes into visemes; each viseme is one animation record of the host,
// registered with addVisemeAnim. The file format: FORMAT.md beside this
// file.
//
// Life: constructed with the host → visemes registered → loadAssets (any
// thread) → per frame update, startLipsync, stopLipsync (main thread only) →
// unloadAssets. A change of the language folder seen by update reloads the
// tables and the file.
#pragma once

#include <cstdint>

#include "foundation/containers/hash_table.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;

namespace File
{
class cBinaryFile;
}

namespace Script
{
class cScript;
}

namespace Entity
{

struct sAnim;

struct sVisemeAnim
{
    cFxString<char> mName;
    sAnim* mAnim = nullptr;
};

class cCompLipsync
{
public:
    static constexpr int kMaxVisemes = 30;
    static constexpr int kPhonemeCount = 40;
    static constexpr float kKeyFramesPerSecond = 30.0f;
    // A key frame names its phonemes by their index here.
    static constexpr const char* mPhonemes[kPhonemeCount] = {
        "AA", "AH", "h",  "AO", "AW", "OW", "OY", "UH", "UW", "EH", "AE", "IH", "AY", "EY",
        "IY", "y",  "ER", "r",  "l",  "w",  "m",  "p",  "b",  "n",  "NG", "DH", "d",  "t",
        "z",  "ZH", "s",  "k",  "g",  "TH", "CH", "j",  "SH", "f",  "v",  "x"};

    cCompLipsync(int channel, Script::cScript& script);
    ~cCompLipsync();
    cCompLipsync(const cCompLipsync&) = delete;
    cCompLipsync& operator=(const cCompLipsync&) = delete;

    // At most 30; a further one is refused with a message.
    void addVisemeAnim(cFxString<char> visemeName, sAnim& anim);
    void removeVisemeAnims()
    {
        mVisemeCount = 0;
        mAnimsResolved = false;
    }
    // The first registered viseme of exactly that name, or null.
    sAnim* getAnimFromVisemeName(const cFxString<char>& name) const;

    // Reads the phoneme table and the current language's file into tables
    // allocated from `heap`. A missing or empty file leaves every line
    // unknown; a damaged one keeps the lines before the damage.
    void loadAssets(cFxMemoryHeap& heap);
    void unloadAssets();

    // A line the file does not hold changes nothing.
    void startLipsync(cFxString<char> lineName);
    void stopLipsync();
    bool isActive() const { return mActive; }
    void update(float timeStep);

private:
    template <class T>
    using cHashTable = cFxUnintrusiveHeapHashTable<T, cFxString<char>, &fxNameHashFunction<cFxString<char>>>;

    void createVisemes();
    void loadBinaryData(cFxMemoryHeap& heap);
    void initSpeechLineTable();
    // Both read no further than the file's end; a read that would clears
    // mReadValid and leaves the pointer at the end.
    cFxString<char> readStringFromBin(const char*& p);
    int getNumKeyFramesFromBin(const char*& p);
    void addKeyFrameStrengths(float weight, const char* keyFrame);
    void clearVisemeAnims();
    void startSilence();
    // The key frame after the one at `keyFrame` (within a line checked when
    // it was indexed).
    static const char* nextKeyFrame(const char* keyFrame);
    // Key frame k (0 to count - 1) of the active line. Moves the cursor on
    // from where the last call left it; a k before the cursor walks again
    // from the line's first key frame.
    const char* keyFrameAt(int k);
    // Looks up, by name, the animation of each phoneme, the animations
    // the phoneme table names and the silence, once after the visemes or
    // the table changed; update reads only the pointers.
    void resolveAnims();

    cFxMemoryHeap* mHeap = nullptr;
    bool mLoaded = false;
    cHashTable<const char*> mSpeechLines;
    File::cBinaryFile* mSpeechData = nullptr;
    float mStartTime = 0.05f;
    bool mActive = false;
    float mTime = 0.0f;
    float mDuration = 0.0f;
    const char* mFirstKeyFrame = nullptr;
    int mVisemeCount = 0;
    sVisemeAnim mVisemes[kMaxVisemes];
    int mChannel;
    Script::cScript& mScript;
    cFxString<char> mPhonemeTableName{"g_phonemeToViseme"};
    cHashTable<cFxString<char>> mPhonemeToViseme;
    cFxString<char> mLanguage{""};
    // The active line's key-frame count, and the end of the file's data
    // while it is indexed.
    int mKeyFrameCount = 0;
    const char* mDataEnd = nullptr;
    bool mReadValid = true;
    // The active line's key frame mCursorIndex starts at mCursorKeyFrame.
    int mCursorIndex = 0;
    const char* mCursorKeyFrame = nullptr;
    // Valid while mAnimsResolved: cleared whenever a viseme is added or
    // removed and when the tables are loaded or unloaded.
    bool mAnimsResolved = false;
    sAnim* mPhonemeAnims[kPhonemeCount] = {};
    // Each animation at most once (stopping is the same however often).
    sAnim* mMappedAnims[kMaxVisemes] = {};
    int mMappedAnimCount = 0;
    sAnim* mSilenceAnim = nullptr;
};

} // namespace Entity
