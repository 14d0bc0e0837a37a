/*
 * Checks a palette file held in memory and builds host arrays of image records and descriptors
 * that point into it, each descriptor at its matching image. TPLBind fills a TPLPalette, TPLGet
 * hands out descriptors from it, and TPLUnbind frees both arrays. The file's bytes are never
 * copied, so they must outlive every descriptor taken.
 */
#include "platform/tpl/tpl.h"

#include <new>

#include "platform/gx/gx_enum.h"

namespace
{

std::uint32_t readBig32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Tile width, height and bytes of the formats the graphics stand-in decodes.
bool tileOf(std::uint32_t format, std::uint32_t& w, std::uint32_t& h, std::uint32_t& bytes)
{
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
        w = 8, h = 8, bytes = 32;
        return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
        w = 8, h = 4, bytes = 32;
        return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
        w = 4, h = 4, bytes = 32;
        return true;
    case GX_TF_RGBA8:
        w = 4, h = 4, bytes = 64;
        return true;
    default:
        return false;
    }
}

} // namespace

// Rounds each side up to whole tiles: RGB565 at 10 x 6 is 3 x 2 tiles of 32 bytes, 192 bytes in
// all. It also returns 0 for an empty side or one over 1024, which TPLBind then rejects through
// its dataSize != 0 test.
std::uint32_t TPLImageSize(std::uint32_t format, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t w, h, bytes;
    if (!tileOf(format, w, h, bytes) || width == 0 || height == 0 || width > 1024 || height > 1024)
        return 0;
    return ((width + w - 1) / w) * ((height + h - 1) / h) * bytes;
}

bool TPLBind(TPLPalette* palette, const void* file, std::uint32_t size)
{
    if (!palette)
        return false;
    *palette = TPLPalette{};
    const auto* bytes = static_cast<const std::uint8_t*>(file);
    if (!bytes || size < kTplHeaderSize || readBig32(bytes) != kTplMagic)
        return false;
    const std::uint32_t count = readBig32(bytes + 4);
    // The count is bounded both by the cap and by how many 20-byte records fit after the 8-byte
    // header, so every record read below lies inside the file.
    if (count > kTplMaxImages || count > (size - kTplHeaderSize) / kTplRecordSize)
        return false;
    auto* images = new (std::nothrow) TPLImage[count ? count : 1];
    auto* descriptors = new (std::nothrow) TPLDescriptor[count ? count : 1];
    bool ok = images && descriptors;
    for (std::uint32_t i = 0; ok && i < count; ++i)
    {
        const std::uint8_t* record = bytes + kTplHeaderSize + i * kTplRecordSize;
        const std::uint32_t width = readBig32(record), height = readBig32(record + 4);
        const std::uint32_t format = readBig32(record + 8), offset = readBig32(record + 12);
        const std::uint32_t dataSize = readBig32(record + 16);
        // offset <= size is tested first so that size - offset cannot wrap.
        ok = TPLImageSize(format, width, height) == dataSize && dataSize != 0 && offset <= size &&
             dataSize <= size - offset;
        if (ok)
        {
            images[i] = TPLImage{std::uint16_t(height), std::uint16_t(width), format, bytes + offset, dataSize};
            // Descriptors point into `images`, so the two arrays are only ever freed together.
            descriptors[i].textureHeader = &images[i];
        }
    }
    if (!ok)
    {
        delete[] images;
        delete[] descriptors;
        return false;
    }
    *palette = TPLPalette{bytes, size, count, descriptors, images};
    return true;
}

// The pointer stays valid until TPLUnbind.
TPLDescriptor* TPLGet(TPLPalette* palette, std::uint32_t id)
{
    if (!palette || id >= palette->numDescriptors)
        return nullptr;
    return &palette->descriptorArray[id];
}

void TPLUnbind(TPLPalette* palette)
{
    if (!palette)
        return;
    delete[] palette->descriptorArray;
    delete[] palette->images;
    *palette = TPLPalette{};
}
