/*
 * Loads string databases into heap blocks and indexes each block with a cMapString2Pointer whose
 * keys are the tags and whose values are the strings, both pointing into the block, so a block
 * must outlive its map. loadStringDatabase reads the file with readFileInToBuffer and hands the
 * block to addStringDatabase, which checks the layout with checkStringDatabase, fills the map and
 * stores block and map in the next record. The map keeps its pairs sorted as they are added,
 * comparing with strcasecmp, and findLink searches them by halving. unloadAllStringDatabases frees
 * each block and map together.
 */
#include "services/text/string_database.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "services/named_heap.h"

// The strings are used where they lie in the file's block, as 16-bit units:
// the files are little-endian, and so is the host.
static_assert(std::endian::native == std::endian::little, "the databases' strings are used in place");

// ---------------------------------------------------------------------------
// cMapString2Pointer
// ---------------------------------------------------------------------------

cMapString2Pointer::cMapString2Pointer(int capacity, bool flag) : mFlag(flag)
{
    if (capacity > 0)
    {
        mEntries = static_cast<sPair*>(
            memory_alloc(static_cast<unsigned int>(capacity) * sizeof(sPair), eMemoryTypeMain));
        // A failed allocation leaves capacity 0, which addStringDatabase detects by comparing the
        // capacity with the count it asked for.
        mCapacity = mEntries != nullptr ? capacity : 0;
    }
}

cMapString2Pointer::~cMapString2Pointer()
{
    if (mEntries != nullptr)
        memory_free(mEntries, static_cast<unsigned int>(mCapacity) * sizeof(sPair), eMemoryTypeMain);
}

int cMapString2Pointer::compare(const char* key, const char* stored) const
{
    mComparisons.fetch_add(1, std::memory_order_relaxed);
    // Identical pointers compare equal without reading characters.
    return key == stored ? 0 : strcasecmp(key, stored);
}

bool cMapString2Pointer::addNew(const char* key, void* value)
{
    if (mCount >= mCapacity)
        return false;
    int at = mCount++;
    mEntries[at] = {key, value};
    // Each step back costs one comparison. Adding "b" after "a" and "c" places it last, swaps it
    // past "c" and stops at "a" after two comparisons; an equal key never moves past another, so
    // duplicates keep their load order.
    while (at > 0 && compare(mEntries[at - 1].mKey, key) > 0)
    {
        const sPair moved = mEntries[at - 1];
        mEntries[at - 1] = mEntries[at];
        mEntries[at] = moved;
        --at;
    }
    mLookups.store(0, std::memory_order_relaxed);
    mComparisons.store(0, std::memory_order_relaxed);
    return true;
}

void* cMapString2Pointer::find(const char* key) const
{
    const sPair* pair = findLink(key);
    return pair != nullptr ? pair->mValue : nullptr;
}

const cMapString2Pointer::sPair* cMapString2Pointer::findLink(const char* key) const
{
    mLookups.fetch_add(1, std::memory_order_relaxed);
    if (mCount == 0)
        return nullptr;
    int lo = 0;
    int hi = mCount - 1;
    // The bounds move to mid rather than past it, so the loop ends with two or three candidates
    // for the scan below. With 5 entries, mid is 2; a greater key sets lo to 2, mid becomes 3, a
    // smaller key sets hi to 3, and entries 2 and 3 are scanned.
    while (hi - lo >= 2)
    {
        const int mid = lo + (hi - lo) / 2;
        const int order = compare(key, mEntries[mid].mKey);
        if (order == 0)
            return &mEntries[mid];
        if (order > 0)
            lo = mid;
        else
            hi = mid;
    }
    for (int i = lo; i <= hi; ++i)
        if (compare(key, mEntries[i].mKey) == 0)
            return &mEntries[i];
    return nullptr;
}

int wstrlen(const unsigned short* text)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    int length = 0;
    // Two bytes are tested per unit, so the pointer need not be 2-byte aligned and byte order does
    // not change where the string ends.
    while ((bytes[2 * length] | bytes[2 * length + 1]) != 0)
        ++length;
    return length;
}

bool file_exists(const char* folder, const char* name)
{
    char path[1024];
    std::snprintf(path, sizeof(path), "@app:%s/%s", folder, name);
    // Slashes become backslashes and the first doubled backslash is halved, so folder "data/" and
    // name "x" give @app:data\x; a path longer than 1023 characters is cut short by snprintf.
    for (char* c = path; *c != '\0'; ++c)
        if (*c == '/')
            *c = '\\';
    if (char* pair = std::strstr(path, "\\\\"))
        std::memmove(pair, pair + 1, std::strlen(pair + 1) + 1);
    cFxFile::sAttrs attrs;
    return cFxFile::getAttrs(cFxPath(path), attrs);
}

namespace Language
{

namespace
{
cFxMemoryHeap& textHeap()
{
    return Services::heapOrMain(Mem::undecided);
}

uint32_t readLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The offset just past the string at `offset` (its 0 unit included), or -1
// when it runs past `size`.
int skipString(const uint8_t* bytes, int size, int offset)
{
    // Reads whole units only: a trailing odd byte, or no 0 unit before size, gives -1.
    while (offset + 1 < size)
    {
        const bool end = (bytes[offset] | bytes[offset + 1]) == 0;
        offset += 2;
        if (end)
            return offset;
    }
    return -1;
}

void freeBlock(uint8_t* buffer, int size)
{
    if (buffer != nullptr)
        textHeap().free(buffer, size);
}
} // namespace

bool checkStringDatabase(const uint8_t* bytes, int size, uint32_t& count, int& stringsOffset)
{
    if (bytes == nullptr || size < 4)
        return false;
    count = readLittle32(bytes);
    // Each entry takes at least a tag's 0 byte and a string's 0 unit.
    if (uint64_t(count) * 3 > uint64_t(size - 4))
        return false;
    int offset = 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        const void* end = std::memchr(bytes + offset, 0, size_t(size - offset));
        if (end == nullptr)
            return false;
        offset = int(static_cast<const uint8_t*>(end) - bytes) + 1;
    }
    // Strings start at an even offset: tags ending at 9 give 10.
    offset += offset & 1;
    stringsOffset = offset;
    for (uint32_t i = 0; i < count; ++i)
    {
        offset = skipString(bytes, size, offset);
        if (offset < 0)
            return false;
    }
    return true;
}

int readFileInToBuffer(uint8_t*& buffer, cFxString<char> path, int& size)
{
    buffer = nullptr;
    size = -1;
    cFxFile::sAttrs attrs;
    const cFxPath filePath(path);
    // A missing file leaves size at -1, which loadStringDatabase reports as unreadable.
    if (!cFxFile::getAttrs(filePath, attrs) || attrs.mSize < 0)
        return 0;
    size = attrs.mSize;
    cFxFile file;
    if (!file.open(filePath, cFxFile::kModeRead, 0, nullptr, 10240, 128))
    {
        file_exists("", path.getCStr());
        return 0;
    }
    int read = 0;
    if (size > 0)
    {
        buffer = static_cast<uint8_t*>(textHeap().alloc(size));
        if (buffer != nullptr)
            read = file.readBytes(buffer, size);
        // A failed allocation or a short read frees the block and returns 0 while size stays the
        // file's size, so the caller's read != size test fails.
        if (read != size)
        {
            freeBlock(buffer, size);
            buffer = nullptr;
            read = 0;
        }
    }
    file.close();
    return read;
}

char16_t stringEndianSwap(char16_t unit)
{
    // Swaps the two bytes: 0x1234 becomes 0x3412.
    return char16_t((unit >> 8) | (unit << 8));
}

bool isNumber(const cFxString<char>& text)
{
    const char* c = text.getCStr();
    for (int i = 0; i < text.length(); ++i)
        if (c[i] < '0' || c[i] > '9')
            return false;
    return true;
}

bool cGameStringMngr::loadStringDatabase(cFxString<char> path)
{
    {
        // The script lives in its own block so it is destroyed before the file is read.
        Script::cScript config(cFxString<char>("Localisation Debug"),
                               cFxString<char>("@app:scripts/appconfig.lua"));
        config.tryReadBool(cFxString<char>("appConfig/localisation"), cFxString<char>("showUnlocalizedText"),
                           mShowUnlocalised);
    }
    // Messages name the file as the disc spells it.
    const cFxString<char> named = cFxFile::storedSpelling(path);
    // Refused before reading, so a full table costs no file read; addStringDatabase checks again
    // for its own callers.
    if (mLoadedCount >= kMaxDatabases)
    {
        FxReportError("String database \"%s\" refused: %d databases are loaded already", named.getCStr(),
                      kMaxDatabases);
        return false;
    }
    uint8_t* buffer = nullptr;
    int size = -1;
    const int read = readFileInToBuffer(buffer, path, size);
    // An empty file passes here with size and read both 0, and is then refused by
    // checkStringDatabase because its block is null.
    if (size < 0 || read != size)
    {
        FxReportError("String database \"%s\" cannot be read", named.getCStr());
        return false;
    }
    return addStringDatabase(buffer, size, named.getCStr());
}

bool cGameStringMngr::addStringDatabase(uint8_t* buffer, int size, const char* name)
{
    const char* refusal = nullptr;
    uint32_t count = 0;
    int stringsOffset = 0;
    cMapString2Pointer* map = nullptr;
    if (mLoadedCount >= kMaxDatabases)
        refusal = "ten databases are loaded already";
    else if (!checkStringDatabase(buffer, size, count, stringsOffset))
        refusal = "its tags or strings run past its end";
    else
    {
        map = new cMapString2Pointer(int(count), false);
        // A capacity below count means the pair block could not be allocated; a count of 0 gives
        // capacity 0 and is accepted as an empty database.
        if (map->getCapacity() != int(count))
            refusal = "no room for its map";
    }
    if (refusal != nullptr)
    {
        delete map;
        freeBlock(buffer, size);
        FxReportError("String database \"%s\" refused: %s", name, refusal);
        return false;
    }

    // Tags start after the 4-byte count. Tags and strings are walked as checkStringDatabase walked
    // them, so skipString cannot fail here.
    const char* tag = reinterpret_cast<const char*>(buffer) + 4;
    int stringOffset = stringsOffset;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Cannot fail, because the map's capacity equals count.
        map->addNew(tag, buffer + stringOffset);
        tag += std::strlen(tag) + 1;
        stringOffset = skipString(buffer, size, stringOffset);
    }
    sRecord& record = mRecords[mLoadedCount++];
    record.mMap = map;
    record.mBuffer = buffer;
    record.mBufferSize = size;
    record.mEntryCount = count;
    return true;
}

cFxString<char16_t> cGameStringMngr::getString(cFxString<char> tag) const
{
    const char* key = tag.getCStr();
    for (int i = 0; i < mLoadedCount; ++i)
    {
        // The first database in load order that holds the tag wins.
        const void* found = mRecords[i].mMap->find(key);
        if (found == nullptr)
            continue;
        const int length = wstrlen(static_cast<const unsigned short*>(found));
        // A tag with an empty string gives an empty text, not the tag.
        if (length == 0)
        {
            if (mReport)
                cDebugStream::outputString("UNLOCALIZED: Localization tag \"%s\" gave blank string\n", key);
            return cFxString<char16_t>();
        }
        return cFxString<char16_t>(static_cast<const char16_t*>(found), length);
    }
    // Empty tags and tags made only of digits are not reported as missing.
    if (mReport && tag.length() > 0 && !isNumber(tag))
        cDebugStream::outputString("UNLOCALIZED: No entry when looking up localization tag \"%s\"\n", key);
    if (mShowUnlocalised)
        return cFxString<char16_t>(cFxString<char>("# " + tag));
    return cFxString<char16_t>(tag);
}

void cGameStringMngr::unloadAllStringDatabases()
{
    for (int i = 0; i < mLoadedCount; ++i)
    {
        sRecord& record = mRecords[i];
        if (record.mBuffer == nullptr)
            continue;
        freeBlock(record.mBuffer, record.mBufferSize);
        record.mBuffer = nullptr;
        record.mBufferSize = -1;
        delete record.mMap;
        record.mMap = nullptr;
        record.mEntryCount = 0;
    }
    mLoadedCount = 0;
}

} // namespace Language
