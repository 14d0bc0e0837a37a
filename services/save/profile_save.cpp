/*
 * Keeps the profile as one flat byte image split into regions of fixed-stride, name-keyed slots
 * for bools, ints, floats, strings, tables and big tables, plus a player-name field and a changed
 * flag. Every slot begins with a 0-ended name. findEntry scans a region and stops at the first
 * empty name, so used slots must stay packed at the front; newEntry fills the first empty one.
 * Setters go through entryForWrite, which checks the name, finds or claims a slot and raises the
 * changed flag. Getters go through entryForRead and yield 0, empty or null for an absent name.
 * Numbers are stored big-endian.
 */
#include "services/save/profile_save.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "services/save/big_endian.h"
#include "services/text/fonts.h"

namespace Session
{

namespace
{

// init reads this script's table, whose sections strings, bools, floats and ints hold the default
// values.
constexpr const char* kDefaultsScript = "@app:Scripts/Entity/Engine/engine_defaultSaveData.lua";
constexpr const char* kDefaultsTable = "g_defaultSaveData";

// The length of a 0-ended text in a field of `size` bytes, at most `size`.
int fieldLength(const char* field, int size)
{
    // memchr never looks past `size` bytes, so a field with no 0 byte is read as full. For
    // example, "abc" then 0 in a 60-byte field gives 3, and a field with no 0 gives 60.
    const void* end = std::memchr(field, 0, std::size_t(size));
    return end ? int(static_cast<const char*>(end) - field) : size;
}

bool sameName(const sName& entry, const char* name, int nameLength)
{
    // The lengths are compared first, so "ab" does not match a stored "abc"; memcmp runs only on
    // equal lengths.
    return fieldLength(entry.mText, sName::kSize) == nameLength && std::memcmp(entry.mText, name, std::size_t(nameLength)) == 0;
}

// Names go into a 60-byte field with their 0 byte.
bool nameFits(const char* name, const char* kind)
{
    if (name == nullptr)
    {
        FxReportWarning("Profile: a %s without a name is not stored", kind);
        return false;
    }
    if (std::strlen(name) > std::size_t(sProfileSave::kMaxName))
    {
        // %.59s limits how much of an overlong name the warning prints.
        FxReportWarning("Profile: the %s name \"%.59s...\" is longer than %d characters; not stored", kind, name,
                        sProfileSave::kMaxName);
        return false;
    }
    return true;
}

} // namespace

// stride is the byte distance between slots, because each region's value part has a different size
// after the name. The arithmetic is therefore done on bytes.
const sName* sProfileSave::findEntry(const char* name, bool& found, const sName* table, int count, int stride)
{
    found = false;
    if (name == nullptr)
        return nullptr;
    const int length = int(std::strlen(name));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(table);
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = reinterpret_cast<const sName*>(bytes + std::size_t(i) * std::size_t(stride));
        // The first empty name ends the search, so a slot after a gap is never found.
        if (entry->mText[0] == 0)
            break;
        if (sameName(*entry, name, length))
        {
            found = true;
            return entry;
        }
    }
    return nullptr;
}

sName* sProfileSave::findEntry(const char* name, bool& found, sName* table, int count, int stride)
{
    // The non-const overload reuses the const scan.
    return const_cast<sName*>(findEntry(name, found, static_cast<const sName*>(table), count, stride));
}

sName* sProfileSave::newEntry(const char* name, sName* table, int count, int stride)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(table);
    for (int i = 0; i < count; ++i)
    {
        auto* entry = reinterpret_cast<sName*>(bytes + std::size_t(i) * std::size_t(stride));
        if (entry->mText[0] != 0)
            continue;
        // The whole name field is zeroed before the copy, so no old bytes remain. Copying at most
        // kSize - 1 bytes keeps a 0 terminator.
        std::memset(entry->mText, 0, sizeof entry->mText);
        std::memcpy(entry->mText, name, std::min(std::strlen(name), std::size_t(sName::kSize - 1)));
        return entry;
    }
    // Every slot in the region is in use.
    return nullptr;
}

std::uint8_t* sProfileSave::entryForWrite(const char* name, int offset, int count, int stride, const char* kind)
{
    if (!nameFits(name, kind))
        return nullptr;
    bool found = false;
    // An existing slot with the same name is overwritten; otherwise the first empty slot is
    // claimed.
    sName* entry = findEntry(name, found, table(offset), count, stride);
    if (!found)
        entry = newEntry(name, table(offset), count, stride);
    if (entry == nullptr)
    {
        FxReportWarning("Profile: the %s table is full (%d entries); \"%s\" is not stored", kind, count, name);
        return nullptr;
    }
    // The flag is raised for every accepted write, even one that stores the same value. Rejected
    // writes leave it alone.
    mImage[kChangedOffset] = 1;
    return reinterpret_cast<std::uint8_t*>(entry);
}

const std::uint8_t* sProfileSave::entryForRead(const char* name, int offset, int count, int stride) const
{
    bool found = false;
    return reinterpret_cast<const std::uint8_t*>(findEntry(name, found, table(offset), count, stride));
}

void sProfileSave::init()
{
    // Clearing empties every region, so the defaults fill slots from the front.
    std::memset(mImage, 0, sizeof mImage);
    Script::cScript defaults(cFxString<char>("Default Save Data"), cFxString<char>(kDefaultsScript));
    const cFxString<char> root(kDefaultsTable);
    const int sections = defaults.getChildCount(root);
    for (int i = 0; i < sections; ++i)
    {
        const cFxString<char> section = defaults.getChildName(root, i);
        const cFxString<char> path = root + "/" + section;
        const int keys = defaults.getChildCount(path);
        for (int k = 0; k < keys; ++k)
        {
            // Copied: the compacting heap may move a string's characters.
            const cFxString<char> key = defaults.getChildName(path, k);
            // The 8 spare bytes and the sizeof - 1 limit keep the copy 0-ended. An overlong key is
            // cut here, and nameFits still rejects it if it stays over kMaxName.
            char name[sName::kSize + 8] = {};
            std::strncpy(name, key.getCStr() ? key.getCStr() : "", sizeof name - 1);
            // A section other than these four names is skipped.
            if (section == "strings")
            {
                const cFxString<char> value = defaults.readString(path, key);
                char text[kStringSize + 8] = {};
                std::strncpy(text, value.getCStr() ? value.getCStr() : "", sizeof text - 1);
                setString(name, text);
            }
            else if (section == "bools")
                setBool(name, defaults.readBool(path, key));
            else if (section == "floats")
                setFloat(name, defaults.readFloat(path, key));
            else if (section == "ints")
                setInt(name, defaults.readInt(path, key));
        }
    }
}

void sProfileSave::setPlayerName(const char* name)
{
    // A null name is reported as well, printed as "(null)".
    if (name == nullptr || std::strlen(name) > std::size_t(kMaxPlayerName))
    {
        FxReportWarning("Profile: the player name \"%s\" is longer than %d characters; not stored",
                        name ? name : "(null)", kMaxPlayerName);
        return;
    }
    Font::cTextRenderCmd::setCurrentPlayerName(cFxString<char16_t>(name));
    // The field is cleared before the copy, so a shorter name leaves no tail of an older one. The
    // copy itself writes no terminator.
    std::memset(mImage + kPlayerNameOffset, 0, kPlayerNameSize);
    std::memcpy(mImage + kPlayerNameOffset, name, std::strlen(name));
}

cFxString<char> sProfileSave::getPlayerName() const
{
    // The extra byte keeps the copy 0-ended even when the name fills every byte of the field.
    char name[kPlayerNameSize + 1] = {};
    const auto* field = reinterpret_cast<const char*>(mImage + kPlayerNameOffset);
    std::memcpy(name, field, std::size_t(fieldLength(field, kPlayerNameSize)));
    return cFxString<char>(name);
}

bool sProfileSave::getBool(const char* name, bool& found) const
{
    const std::uint8_t* entry = entryForRead(name, kBoolOffset, kSmallEntries, kBoolStride);
    found = entry != nullptr;
    // found tells an absent entry apart from a stored false; both return false.
    return entry != nullptr && entry[kValueOffset] != 0;
}

bool sProfileSave::getBool(const char* name) const
{
    bool found;
    return getBool(name, found);
}

int sProfileSave::getInt(const char* name) const
{
    const std::uint8_t* entry = entryForRead(name, kIntOffset, kSmallEntries, kIntStride);
    // The four bytes are read big-endian and reinterpreted as signed, so stored FF FF FF FF gives
    // -1. An absent name gives 0.
    return entry ? std::int32_t(LoadSave::loadBig32(entry + kValueOffset)) : 0;
}

float sProfileSave::getFloat(const char* name) const
{
    const std::uint8_t* entry = entryForRead(name, kFloatOffset, kSmallEntries, kFloatStride);
    return entry ? LoadSave::loadBigFloat(entry + kValueOffset) : 0.0f;
}

cFxString<char> sProfileSave::getString(const char* name) const
{
    const std::uint8_t* entry = entryForRead(name, kStringOffset, kSmallEntries, kStringStride);
    if (entry == nullptr)
        return cFxString<char>("");
    // The extra byte keeps the text 0-ended when it fills the whole field.
    char text[kStringSize + 1] = {};
    const auto* field = reinterpret_cast<const char*>(entry + kValueOffset);
    std::memcpy(text, field, std::size_t(fieldLength(field, kStringSize)));
    return cFxString<char>(text);
}

const char* sProfileSave::readTable(const char* name, int offset, int count, int stride, int dataSize,
                                    int lengthOffset, int& length) const
{
    length = 0;
    const std::uint8_t* entry = entryForRead(name, offset, count, stride);
    if (entry == nullptr)
        return nullptr;
    const std::uint32_t stored = LoadSave::loadBig32(entry + lengthOffset);
    // The length comes from stored bytes, so it is checked against the room for data before its 0.
    // Read unsigned, a length that would be negative shows as huge and is refused as well.
    if (stored > std::uint32_t(dataSize - 1))
        return nullptr;
    length = int(stored);
    return reinterpret_cast<const char*>(entry + kValueOffset);
}

const char* sProfileSave::getTable(const char* name, int& length) const
{
    return readTable(name, kTableOffset, kTableEntries, kTableStride, kTableDataSize, kTableLengthOffset, length);
}

const char* sProfileSave::getBigTable(const char* name, int& length) const
{
    return readTable(name, kBigTableOffset, kBigTableEntries, kBigTableStride, kBigTableDataSize,
                     kBigTableLengthOffset, length);
}

void sProfileSave::setBool(const char* name, bool value)
{
    if (std::uint8_t* entry = entryForWrite(name, kBoolOffset, kSmallEntries, kBoolStride, "boolean"))
        entry[kValueOffset] = value ? 1 : 0;
}

void sProfileSave::setInt(const char* name, int value)
{
    if (std::uint8_t* entry = entryForWrite(name, kIntOffset, kSmallEntries, kIntStride, "integer"))
        LoadSave::storeBig32(entry + kValueOffset, std::uint32_t(value));
}

void sProfileSave::setFloat(const char* name, float value)
{
    if (std::uint8_t* entry = entryForWrite(name, kFloatOffset, kSmallEntries, kFloatStride, "float"))
        LoadSave::storeBigFloat(entry + kValueOffset, value);
}

void sProfileSave::setString(const char* name, const char* value)
{
    // A null value is stored as empty text.
    const std::size_t length = value ? std::strlen(value) : 0;
    if (length > std::size_t(kMaxString))
    {
        FxReportWarning("Profile: the text for \"%s\" is longer than %d characters; not stored",
                        name ? name : "(null)", kMaxString);
        return;
    }
    if (std::uint8_t* entry = entryForWrite(name, kStringOffset, kSmallEntries, kStringStride, "string"))
    {
        // The whole value field is cleared, so a shorter text leaves no trailing bytes of the old
        // one.
        std::memset(entry + kValueOffset, 0, kStringSize);
        if (length)
            std::memcpy(entry + kValueOffset, value, length);
    }
}

void sProfileSave::writeTable(const char* name, const char* bytes, int length, int offset, int count, int stride,
                              int dataSize, int lengthOffset, const char* kind)
{
    // Refuses negative lengths (including the -1 from setTableEntry), lengths that leave no byte
    // for the trailing 0, and a null pointer with data.
    if (length < 0 || length > dataSize - 1 || (bytes == nullptr && length > 0))
    {
        FxReportWarning("Profile: the %s \"%s\" takes %d bytes, more than the %d it may; not stored", kind,
                        name ? name : "(null)", length, dataSize - 1);
        return;
    }
    if (std::uint8_t* entry = entryForWrite(name, offset, count, stride, kind))
    {
        if (length)
            std::memcpy(entry + kValueOffset, bytes, std::size_t(length));
        // The trailing 0 follows the data and is not counted. For example, 10 bytes fill offsets 0
        // to 9, the 0 goes at 10, and 10 is stored as the length.
        entry[kValueOffset + length] = 0;
        LoadSave::storeBig32(entry + lengthOffset, std::uint32_t(length));
    }
}

void sProfileSave::setTable(const char* name, const char* bytes, int length)
{
    // setTable and setBigTable differ only in the region constants they pass.
    writeTable(name, bytes, length, kTableOffset, kTableEntries, kTableStride, kTableDataSize, kTableLengthOffset,
               "table");
}

void sProfileSave::setBigTable(const char* name, const char* bytes, int length)
{
    writeTable(name, bytes, length, kBigTableOffset, kBigTableEntries, kBigTableStride, kBigTableDataSize,
               kBigTableLengthOffset, "big table");
}

} // namespace Session
