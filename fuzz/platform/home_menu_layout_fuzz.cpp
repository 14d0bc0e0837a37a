// libFuzzer target: arbitrary bytes as the home-button menu's layout
// archive. Any bytes must end in three labels of 1 to 31 characters (the
// archive's or the English ones), never a crash, a stop or an overrun.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/hbm/hbm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    HBMDataInfo info{};
    info.layoutBuf = const_cast<std::uint8_t*>(data);
    info.layoutSize = std::uint32_t(size);
    HBMCreate(&info);
    for (int button = 0; button < 3; ++button)
    {
        const std::size_t length = std::strlen(HBMHostGetLabel(button));
        if (length == 0 || length > 31)
            __builtin_trap();
    }
    HBMDelete();
    return 0;
}
