// Linked into the test programs whose code asks the console settings (the
// display's aspect, the language, the sound mode): the program starts from
// the defaults, so that no test reads the settings file of the user running
// it, nor writes one in their home when it is absent. A test that wants
// other settings sets them (SCHostSetSettings) and puts the defaults back.
#include <gtest/gtest.h>

#include "platform/sc/sc.h"

namespace
{

class cConsoleSettingsDefaults : public ::testing::Environment
{
public:
    void SetUp() override { SCHostSetSettings(sSCHostSettings()); }
};

const ::testing::Environment* const gConsoleSettingsDefaults =
    ::testing::AddGlobalTestEnvironment(new cConsoleSettingsDefaults);

} // namespace
