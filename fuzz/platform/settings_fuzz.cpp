// libFuzzer target: arbitrary bytes read as the console settings file. Any
// bytes must end in settings that hold one of each setting's values, never a
// crash, a stop or unbounded memory.

#include <cstddef>
#include <cstdint>

#include "platform/sc/sc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sSCHostSettings settings;
    SCHostReadSettingsText("fuzz/settings", reinterpret_cast<const char*>(data), size, settings);
    if (settings.mLanguage > SC_LANG_DUTCH || settings.mAspectRatio > SC_ASPECT_RATIO_16x9 ||
        settings.mProgressiveMode > 1 || settings.mEuRgb60Mode > 1 ||
        settings.mSoundMode > SC_SOUND_MODE_SURROUND)
        __builtin_trap();
    return 0;
}
