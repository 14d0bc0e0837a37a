// Files of the text tests: configuration scripts and string databases
// written to the test disc, and wide strings made comparable.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/text/string.h"
#include "tests/foundation/file_test_environment.h"
#include "tools/text/string_table.h"

namespace text_test
{

inline void writeDiscText(const std::string& path, const std::string& text)
{
    cFileTestEnvironment::get().writeDiscFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

inline void removeDiscFile(const std::string& path)
{
    std::filesystem::remove(cFileTestEnvironment::get().mDisc / path);
}

// A database of the entries in the order given.
inline std::vector<unsigned char> database(const std::vector<std::pair<std::string, std::u16string>>& entries)
{
    std::vector<Text::sStringEntry> table;
    for (const auto& [tag, text] : entries)
        table.push_back({tag, text, 0});
    const std::vector<uint8_t> bytes = Text::writeStringDatabase(table);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

inline std::u16string wide(const cFxString<char16_t>& text)
{
    return std::u16string(text.getCStr(), size_t(text.length()));
}

inline std::string narrow(const cFxString<char16_t>& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(char(text.getCStr()[i]));
    return out;
}

} // namespace text_test
