#include "game/error/error_handler.h"

#include <string>

#include "foundation/debug/debug_stream.h"
#include "platform/os/reset.h"
#include "services/save/load_save.h"
#include "services/text/language.h"

namespace Error
{

cErrorHandler gErrorInterface;

namespace
{

constexpr int kMaxAcknowledgements = 8;

// The console's fatal screen shows 8-bit text: the low byte of each unit.
std::string lowBytes(const cFxString<char16_t>& text)
{
    std::string out;
    for (int i = 0; i < text.length() && text[i] != 0; ++i)
        out.push_back(char(text[i] & 0xFF));
    return out;
}

std::string utf8(const cFxString<char16_t>& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
    {
        const unsigned unit = unsigned(text[i]);
        if (unit < 0x80)
            out.push_back(char(unit));
        else if (unit < 0x800)
        {
            out.push_back(char(0xC0 | (unit >> 6)));
            out.push_back(char(0x80 | (unit & 0x3F)));
        }
        else
        {
            out.push_back(char(0xE0 | (unit >> 12)));
            out.push_back(char(0x80 | ((unit >> 6) & 0x3F)));
            out.push_back(char(0x80 | (unit & 0x3F)));
        }
    }
    return out;
}

} // namespace

void cErrorHandler::handleNandErrors() const
{
    for (int turn = 0;; ++turn)
    {
        bool fatal = false;
        LoadSave::eNandError error = LoadSave::eNandError_none;
        LoadSave::GetErrorStatus(fatal, error);
        if (error == LoadSave::eNandError_none)
            return;
        const cFxString<char> key = cFxString<char>::format("Error_NAND_%02d", int(error));
        const cFxString<char16_t> text = Language::getString(key);
        if (fatal)
            OSFatal(nullptr, nullptr, lowBytes(text).c_str());
        if (turn == kMaxAcknowledgements)
        {
            FxReportError("%s stays after %d acknowledgements; the game goes on with it pending",
                          key.getCStr(), kMaxAcknowledgements);
            return;
        }
        FxReportWarning("%s: %s", key.getCStr(), utf8(text).c_str());
        LoadSave::userAcknowledgedError();
    }
}

} // namespace Error
