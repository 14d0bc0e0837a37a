/*
 * Converts between the readable "TAG = text" table and the binary string database.
 * parseStringTable turns text into entries in file order, sortByTag optionally orders them, and
 * writeStringDatabase lays them out as a little-endian entry count, NUL-ended tags, a pad byte to
 * an even offset, then each text as little-endian 16-bit units ended by a zero unit, in tag order.
 * readStringDatabase undoes that layout, and writeStringTable prints entries back as text,
 * escaping what parsing would otherwise lose.
 */
#include "tools/text/string_table.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace Text
{

namespace
{

bool isBlank(char c)
{
    // Carriage return counts as a blank so lines ending in CR LF trim like plain LF lines.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string lineError(const std::string& file, int line, const std::string& what)
{
    return file + ":" + std::to_string(line) + ": " + what;
}

std::string hex(uint32_t value)
{
    char text[16];
    // At least four digits, more when needed: 0x20 gives "0020", 0x1F600 gives "1F600".
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// One UTF-8 sequence at `i`; false with the reason when it is none, or
// names a character beyond 16 bits.
bool decodeUtf8(const std::string& text, size_t& i, uint32_t& code, std::string& why)
{
    // i moves past the sequence only on success. Example: E2 80 A6 starts at 2, then 2 << 6 | 0 =
    // 0x80, then 0x80 << 6 | 0x26 = 0x2026. Leads 0x80 to 0xBF and 0xF8 upward match no pattern
    // below and are refused.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    uint32_t minimum = 0;
    if (lead < 0x80)
    {
        code = lead;
        ++i;
        return true;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        code = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        code = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        code = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        why = "the text is not UTF-8";
        return false;
    }
    for (int k = 1; k <= extra; ++k)
    {
        if (i + size_t(k) >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        {
            why = "the text is not UTF-8";
            return false;
        }
        code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), UTF-16 surrogates and
    // values past U+10FFFF.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    {
        why = "the text is not UTF-8";
        return false;
    }
    if (code > 0xFFFF)
    {
        why = "the character U+" + hex(code) + " lies beyond U+FFFF, which a string database cannot hold";
        return false;
    }
    i += size_t(extra) + 1;
    return true;
}

bool parseText(const std::string& text, std::u16string& out, std::string& why)
{
    out.clear();
    for (size_t i = 0; i < text.size();)
    {
        if (text[i] != '\\')
        {
            uint32_t code = 0;
            if (!decodeUtf8(text, i, code, why))
                return false;
            out.push_back(char16_t(code));
            continue;
        }
        // A backslash at the very end makes escape '\0', which falls to the unknown-escape error.
        const char escape = i + 1 < text.size() ? text[i + 1] : '\0';
        if (escape == 'n' || escape == '\\')
        {
            out.push_back(escape == 'n' ? u'\n' : u'\\');
            i += 2;
            continue;
        }
        const size_t close = text.find('}', i);
        if (escape != 'u' || i + 2 >= text.size() || text[i + 2] != '{' || close == std::string::npos ||
            close == i + 3 || close > i + 8)
        {
            why = "unknown escape (write \\n, \\\\ or \\u{HEX})";
            return false;
        }
        uint32_t code = 0;
        for (size_t k = i + 3; k < close; ++k)
        {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
            {
                why = "\\u{...} holds a character that is no hexadecimal digit";
                return false;
            }
            code = code * 16 + uint32_t(digit);
        }
        if (code > 0xFFFF)
        {
            why = "the character U+" + hex(code) + " lies beyond U+FFFF, which a string database cannot hold";
            return false;
        }
        out.push_back(char16_t(code));
        i = close + 1;
    }
    return true;
}

void putUtf8(std::string& out, char16_t unit)
{
    // Only one- to three-byte forms, since a 16-bit unit never needs four; writeStringTable
    // escapes surrogates before they get here.
    if (unit < 0x80)
        out.push_back(char(unit));
    else if (unit < 0x800)
    {
        out.push_back(char(0xC0 | unit >> 6));
        out.push_back(char(0x80 | (unit & 0x3F)));
    }
    else
    {
        out.push_back(char(0xE0 | unit >> 12));
        out.push_back(char(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(char(0x80 | (unit & 0x3F)));
    }
}

} // namespace

bool parseStringTable(const std::string& text, const std::string& fileName,
                      std::vector<sStringEntry>& entries, std::string& error)
{
    entries.clear();
    // A leading UTF-8 byte-order mark is skipped; line numbers still start at 1.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Each pass takes one line; the loop ends by break on the last line, so an empty text, or one
    // ending in a line feed, yields a final empty line and stops there.
    for (int line = 1; start <= text.size(); ++line)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string content = trim(text.substr(start, end - start));
        start = end + 1;
        if (content.empty() || content[0] == '#')
        {
            if (end == text.size())
                break;
            continue;
        }
        // The first "=" splits, so a tag cannot hold one while its text may.
        const size_t equals = content.find('=');
        if (equals == std::string::npos)
        {
            error = lineError(fileName, line, "no \"=\" between a tag and its text");
            return false;
        }
        sStringEntry entry;
        entry.mLine = line;
        entry.mTag = trim(content.substr(0, equals));
        if (entry.mTag.empty())
        {
            error = lineError(fileName, line, "no tag before \"=\"");
            return false;
        }
        // Bytes 0x21 to 0x7E only, which also refuses blanks inside a tag.
        for (char c : entry.mTag)
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            {
                error =
                    lineError(fileName, line,
                              "the tag \"" + entry.mTag + "\" holds a character that is no printable ASCII");
                return false;
            }
        std::string why;
        if (!parseText(trim(content.substr(equals + 1)), entry.mText, why))
        {
            error = lineError(fileName, line, why);
            return false;
        }
        // Compared with every earlier entry ignoring case, after the text has parsed, so a bad
        // text is reported before a repeated tag.
        for (const sStringEntry& earlier : entries)
            if (strcasecmp(earlier.mTag.c_str(), entry.mTag.c_str()) == 0)
            {
                error = lineError(fileName, line,
                                  "the tag \"" + entry.mTag + "\" repeats \"" + earlier.mTag + "\" of line " +
                                      std::to_string(earlier.mLine) + " (tags ignore case)");
                return false;
            }
        entries.push_back(std::move(entry));
        if (end == text.size())
            break;
    }
    return true;
}

void sortByTag(std::vector<sStringEntry>& entries)
{
    // Stable, so entries whose tags compare equal, as readStringDatabase can yield, keep their
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const sStringEntry& a, const sStringEntry& b)
                     { return strcasecmp(a.mTag.c_str(), b.mTag.c_str()) < 0; });
}

std::vector<uint8_t> writeStringDatabase(const std::vector<sStringEntry>& entries)
{
    std::vector<uint8_t> out;
    const uint32_t count = uint32_t(entries.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(count >> shift));
    for (const sStringEntry& entry : entries)
    {
        out.insert(out.end(), entry.mTag.begin(), entry.mTag.end());
        out.push_back(0);
    }
    // Pads so the 16-bit texts start at an even offset: count 4 + "A\0" 2 + "BC\0" 3 = 9 bytes,
    // padded to 10.
    if (out.size() % 2 != 0)
        out.push_back(0);
    for (const sStringEntry& entry : entries)
    {
        for (char16_t unit : entry.mText)
        {
            out.push_back(uint8_t(unit));
            out.push_back(uint8_t(unit >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

bool readStringDatabase(const std::vector<uint8_t>& bytes, std::vector<sStringEntry>& entries,
                        std::string& error)
{
    entries.clear();
    if (bytes.size() < 4)
    {
        error = "the file holds no entry count";
        return false;
    }
    const uint32_t count =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    // Each entry takes at least three bytes (its tag's NUL and its text's zero unit), so a count
    // that could not fit is refused before resize allocates it: a 10-byte file allows at most 2.
    if (uint64_t(count) * 3 > bytes.size() - 4)
    {
        error = "its " + std::to_string(count) + " entries cannot fit in " + std::to_string(bytes.size()) +
                " bytes";
        return false;
    }
    size_t at = 4;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        while (at < bytes.size() && bytes[at] != 0)
            entries[i].mTag.push_back(char(bytes[at++]));
        if (at >= bytes.size())
        {
            error = "its tags run past its end";
            return false;
        }
        ++at;
    }
    // Mirrors the writer's padding to an even offset.
    at += at % 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        for (;;)
        {
            // Both bytes of a unit must be present; bytes after the last text are ignored.
            if (at + 1 >= bytes.size())
            {
                error = "its strings run past its end";
                return false;
            }
            const char16_t unit = char16_t(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (unit == 0)
                break;
            entries[i].mText.push_back(unit);
        }
    }
    return true;
}

std::string writeStringTable(const std::vector<sStringEntry>& entries)
{
    std::string out;
    for (const sStringEntry& entry : entries)
    {
        // An empty text gives "TAG =", which parses back to empty since the text is trimmed.
        out += entry.mTag + " =";
        if (!entry.mText.empty())
            out += ' ';
        for (size_t i = 0; i < entry.mText.size(); ++i)
        {
            const char16_t unit = entry.mText[i];
            const bool edge = i == 0 || i + 1 == entry.mText.size();
            if (unit == u'\n')
                out += "\\n";
            else if (unit == u'\\')
                out += "\\\\";
            else if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF) ||
                     ((unit == u' ' || unit == u'\t') && edge))
                out += "\\u{" + hex(unit) + "}";
            else
                putUtf8(out, unit);
        }
        out += '\n';
    }
    return out;
}

} // namespace Text
