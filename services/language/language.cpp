/*
 * Text lookup returns the key itself as a wide string, the language comes from system settings,
 * and the US-region flag is a file-local switch that tests set.
 */
#include "services/language/language.h"

#include "foundation/text/name.h"
#include "platform/sc/sc.h"

namespace Language
{

namespace
{
bool sRegionUs = false;
}

void init() {}

void deinit() {}

cFxString<char16_t> getString(const cFxString<char>& key)
{
    return cFxString<char16_t>(cFxName<char16_t>(key));
}

eLanguage getHardwareLanguage()
{
    const int language = SCGetLanguage();
    // Codes outside 1 to 6 fall back to English.
    return language >= eLanguage_English && language <= eLanguage_Dutch ? static_cast<eLanguage>(language)
                                                                        : eLanguage_English;
}

bool getIsApplicationRegionUs()
{
    return sRegionUs;
}

void testSetApplicationRegionUs(bool us)
{
    sRegionUs = us;
}

} // namespace Language
