// Texture-palette stand-in: a file of tiled images (layout in FORMAT.md),
// bound in place of the console's pointer patching: TPLBind checks the file
// and builds host descriptors beside its bytes, which stay the caller's.
#pragma once

#include <cstdint>

struct TPLImage
{
    std::uint16_t height;
    std::uint16_t width;
    std::uint32_t format;    // a GXTexFmt
    const std::uint8_t* data; // tiled texels inside the file's bytes
    std::uint32_t dataSize;
};

struct TPLDescriptor
{
    TPLImage* textureHeader;
};

struct TPLPalette
{
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint32_t numDescriptors = 0;
    TPLDescriptor* descriptorArray = nullptr; // owned, made by TPLBind
    TPLImage* images = nullptr;               // owned, made by TPLBind
};

constexpr std::uint32_t kTplMagic = 0x45545031; // "ETP1"
constexpr std::uint32_t kTplHeaderSize = 8;
constexpr std::uint32_t kTplRecordSize = 20;
constexpr std::uint32_t kTplMaxImages = 1024;

// Binds the file's `size` bytes (which must outlive the palette) to it. False,
// with the palette left empty, when the bytes are not a whole palette file:
// wrong magic, too many images, a record or an image outside the file, or an
// image whose size does not match its width, height and format.
bool TPLBind(TPLPalette* palette, const void* bytes, std::uint32_t size);
// Image `id`, or null when there is none.
TPLDescriptor* TPLGet(TPLPalette* palette, std::uint32_t id);
// Frees what TPLBind made; the file's bytes stay the caller's.
void TPLUnbind(TPLPalette* palette);
// The bytes an image of that size and format takes, whole tiles; 0 for a
// format the graphics stand-in does not decode.
std::uint32_t TPLImageSize(std::uint32_t format, std::uint32_t width, std::uint32_t height);
