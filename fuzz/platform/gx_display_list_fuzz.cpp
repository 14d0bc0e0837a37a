// gx_display_list_fuzz: arbitrary bytes as a display list for the software
// graphics processor. The first bytes choose the vertex descriptor and
// formats (direct data or indices into arrays large enough for any index);
// the rest is the list. Draws must neither crash nor read outside the list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> arrays(65536u * 255u + 64u, 0x3F);
    static bool started = false;
    if (!started)
    {
        GXHostReset();
        Mtx44 ortho;
        C_MTXOrtho(ortho, 0, 64, 0, 64, 0, 1);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        GXSetViewport(0, 0, 64, 64, 0, 1);
        GXSetScissor(0, 0, 64, 64);
        started = true;
    }
    if (size < 6)
        return 0;
    const GXAttr attrs[4] = {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0};
    GXClearVtxDesc();
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t b = data[i];
        GXSetVtxDesc(attrs[i], static_cast<GXAttrType>(i == 0 ? 1 + b % 3 : b % 4));
        GXSetVtxAttrFmt(GX_VTXFMT0, attrs[i], static_cast<GXCompCnt>((b >> 2) % 3),
                        static_cast<GXCompType>((b >> 4) % 6), static_cast<uint8_t>(b >> 5));
        GXSetArray(attrs[i], arrays.data(), data[4]);
    }
    GXSetNumTexGens(data[5] % 2);
    GXSetNumChans(1);
    std::vector<uint8_t> list(data + 6, data + size); // exactly the list's bytes, for the sanitizers
    GXCallDisplayList(list.data(), static_cast<uint32_t>(list.size()));
    GXDrawDone();
    return 0;
}
