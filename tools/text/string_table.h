// String databases (services/text/FORMAT.md) from readable text and back.
//
// The text is UTF-8, one entry a line: "TAG = text". Blank lines and lines
// whose first non-blank character is "#" are skipped. A tag is printable
// ASCII without blanks or "="; tags must differ ignoring case. The text is
// what follows the "=", without the blanks around it; "\n" stands for a line
// feed, "\\" for a backslash and "\u{HEX}" for any 16-bit code unit (so a
// text may begin or end with a blank written "\u{20}"). Characters beyond
// U+FFFF have no place in the databases' 16-bit units and are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Text
{

struct sStringEntry
{
    std::string mTag;
    std::u16string mText;
    int mLine = 0;
};

// False with "FILE:LINE: what" for the first mistake.
bool parseStringTable(const std::string& text, const std::string& fileName,
                      std::vector<sStringEntry>& entries, std::string& error);
// Ascending by tag ignoring ASCII case, as the game loads them fastest.
void sortByTag(std::vector<sStringEntry>& entries);
std::vector<uint8_t> writeStringDatabase(const std::vector<sStringEntry>& entries);
// False with a message when the bytes are no whole database.
bool readStringDatabase(const std::vector<uint8_t>& bytes, std::vector<sStringEntry>& entries,
                        std::string& error);
// The entries as text that parseStringTable reads back to the same entries.
std::string writeStringTable(const std::vector<sStringEntry>& entries);

} // namespace Text
