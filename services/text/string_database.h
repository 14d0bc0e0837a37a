// String databases: the files that hold every text the player reads, looked
// up by an ASCII tag without regard to case. Up to ten databases are loaded
// at once and searched in load order. The file format is FORMAT.md beside
// this header.
//
// Databases are loaded and unloaded on the main thread only, while nothing
// looks texts up; lookups read them unlocked, from the main thread and the
// background worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/text/string.h"

// A sorted map from C-string keys (compared ignoring ASCII case) to
// pointers; it owns neither. The pairs live in one block sized at
// construction.
class cMapString2Pointer
{
public:
    struct sPair
    {
        const char* mKey;
        void* mValue;
    };

    cMapString2Pointer(int capacity, bool flag);
    ~cMapString2Pointer();
    cMapString2Pointer(const cMapString2Pointer&) = delete;
    cMapString2Pointer& operator=(const cMapString2Pointer&) = delete;

    // Inserts after every key that compares less or equal (insertion sort: a
    // key added in ascending order costs one comparison). False, with
    // nothing added, when the map is full.
    bool addNew(const char* key, void* value);
    // The value of a key, or null.
    void* find(const char* key) const;
    // The pair of a key, or null.
    const sPair* findLink(const char* key) const;

    int getCount() const { return mCount; }
    int getCapacity() const { return mCapacity; }
    const sPair& getPair(int index) const { return mEntries[index]; }
    // Statistics: lookups since the last insertion, key comparisons of those
    // lookups. Relaxed atomics: lookups run on several threads, and the
    // exact figures do not matter.
    int getLookupCount() const { return mLookups.load(std::memory_order_relaxed); }
    int getComparisonCount() const { return mComparisons.load(std::memory_order_relaxed); }

private:
    // Counts the comparison; a pointer equal to the stored key is equal
    // without comparing characters.
    int compare(const char* key, const char* stored) const;

    sPair* mEntries = nullptr;
    int mCapacity = 0;
    int mCount = 0;
    bool mFlag = false;
    bool mSecondFlag = false;
    mutable std::atomic<int> mLookups{0};
    mutable std::atomic<int> mComparisons{0};
};

// 16-bit units up to the first 0 unit, read as two bytes each (either byte
// order).
int wstrlen(const unsigned short* text);

namespace Language
{

class cGameStringMngr
{
public:
    static constexpr int kMaxDatabases = 10;

    // One loaded database: the whole file in `mBuffer`; the map's keys and
    // values point into it.
    struct sRecord
    {
        cMapString2Pointer* mMap = nullptr;
        uint8_t* mBuffer = nullptr;
        int mBufferSize = -1;
        uint32_t mEntryCount = 0;
    };

    cGameStringMngr() = default;
    cGameStringMngr(const cGameStringMngr&) = delete;
    cGameStringMngr& operator=(const cGameStringMngr&) = delete;

    // Reads showUnlocalizedText from the application configuration, then
    // loads the file into the next record. A file that is missing, cannot be
    // read or does not hold a whole database, and an 11th database, are
    // refused with one message naming the file; nothing is kept then.
    bool loadStringDatabase(cFxString<char> path);
    // The same for a file already in memory (the block is taken over: kept on
    // success, freed to the text heap on refusal). `name` names it in the
    // message.
    bool addStringDatabase(uint8_t* buffer, int size, const char* name);
    // The text of the first database (in load order) holding the tag; else
    // the tag itself, or "# " and the tag with showUnlocalizedText.
    cFxString<char16_t> getString(cFxString<char> tag) const;
    void unloadAllStringDatabases();

    int getLoadedCount() const { return mLoadedCount; }
    const sRecord& getRecord(int index) const { return mRecords[index]; }
    bool& getReportFlag() { return mReport; }
    bool getShowUnlocalised() const { return mShowUnlocalised; }
    void setShowUnlocalised(bool show) { mShowUnlocalised = show; }

private:
    bool mReport = false;
    sRecord mRecords[kMaxDatabases];
    int mLoadedCount = 0;
    bool mShowUnlocalised = false;
};

// Reads the whole file into a block of the text heap; the number of bytes
// read, 0 (and no block) when the file is missing or cannot be read.
int readFileInToBuffer(uint8_t*& buffer, cFxString<char> path, int& size);
char16_t stringEndianSwap(char16_t unit);
// Every character a decimal digit (true for the empty string).
bool isNumber(const cFxString<char>& text);

// Whether a string database image holds a whole database: its count, then
// that many tags and, from the next even offset, that many strings, all
// within `size` bytes. The offset of the first string on success.
bool checkStringDatabase(const uint8_t* bytes, int size, uint32_t& count, int& stringsOffset);

} // namespace Language

// Whether "@app:<folder>/<name>" exists.
bool file_exists(const char* folder, const char* name);
