// Localized text. Stand-in: there is no string database yet, so a key's text
// is the key itself; the console language comes from the console settings.
#pragma once

#include "foundation/text/string.h"

namespace Language
{

enum eLanguage
{
    eLanguage_English = 1,
    eLanguage_German = 2,
    eLanguage_French = 3,
    eLanguage_Spanish = 4,
    eLanguage_Italian = 5,
    eLanguage_Dutch = 6,
};

void init();
void deinit();
cFxString<char16_t> getString(const cFxString<char>& key);
eLanguage getHardwareLanguage();
bool getIsApplicationRegionUs();

// Test support.
void testSetApplicationRegionUs(bool us);

} // namespace Language
