#include "tools/asset/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Asset
{
namespace
{

// A PNG of the largest image, even stored uncompressed, is far below this.
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr size_t kMaxChunkBytes = 8u << 20;

// State shared with libpng's callbacks. libpng reports errors by calling
// onError, which jumps back to the setjmp of the phase that is running; the
// phases below keep only trivially destructible objects alive across it.
struct sReadContext
{
    const uint8_t* mBytes = nullptr;
    size_t mSize = 0;
    size_t mPosition = 0;
    char mError[200] = {};
};

void onError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<sReadContext*>(png_get_error_ptr(png));
    std::snprintf(context->mError, sizeof context->mError, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp)
{
    // Warnings (a damaged ancillary chunk, an unknown chunk) leave the pixels intact.
}

void onRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* context = static_cast<sReadContext*>(png_get_io_ptr(png));
    if (length > context->mSize - context->mPosition)
        png_error(png, "unexpected end of file");
    std::memcpy(out, context->mBytes + context->mPosition, length);
    context->mPosition += length;
}

// Reads the header and sets the transformations to 8-bit RGBA.
bool readHeader(png_structp png, png_infop info, uint32_t& width, uint32_t& height)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (width > kMaxImageSide || height > kMaxImageSide)
        png_error(png, "image larger than 1024 texels on a side");
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unsupported pixel layout");
    return true;
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// libpng allocates an ancillary chunk's stated length before reading it, so
// a damaged length could ask for gigabytes: every chunk up to the end chunk
// must lie inside the bytes given. (Length, name, data, checksum.)
bool chunksFitInside(const uint8_t* bytes, size_t size)
{
    size_t position = 8;
    while (size - position >= 8)
    {
        const uint64_t length = bigEndian32(bytes + position);
        if (length + 4 > size - position - 8)
            return false;
        if (std::memcmp(bytes + position + 4, "IEND", 4) == 0)
            return true;
        position += 12 + static_cast<size_t>(length);
    }
    return true; // a missing end chunk is libpng's to report
}

bool readPixels(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

bool readPng(const uint8_t* bytes, size_t size, sRgbaImage& image, std::string& error)
{
    image = sRgbaImage{};
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
    {
        error = "not a PNG file";
        return false;
    }
    if (!chunksFitInside(bytes, size))
    {
        error = "damaged PNG: a chunk runs past the end of the file";
        return false;
    }
    sReadContext context;
    context.mBytes = bytes;
    context.mSize = size;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    png_set_read_fn(png, &context, onRead);
    // Text, profile and suggested-palette chunks mean nothing to a texture and
    // some are inflated in memory: skip them, and bound what is inflated.
    static const png_byte kIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored, 6);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    uint32_t width = 0, height = 0;
    bool ok = readHeader(png, info, width, height);
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    if (ok)
    {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            rows.push_back(pixels.data() + static_cast<size_t>(y) * width * 4);
        ok = readPixels(png, info, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
    {
        error = std::string("damaged PNG: ") + context.mError;
        return false;
    }
    image.mWidth = width;
    image.mHeight = height;
    image.mTexels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < image.mTexels.size(); ++i)
    {
        const uint8_t* p = &pixels[i * 4];
        image.mTexels[i] = packRgba(p[0], p[1], p[2], p[3]);
    }
    return true;
}

bool readPngFile(const std::string& path, sRgbaImage& image, std::string& error)
{
    image = sRgbaImage{};
    std::error_code status;
    if (std::filesystem::exists(path, status) && !std::filesystem::is_regular_file(path, status))
    {
        error = path + ": not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
    {
        error = path + ": cannot open";
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0)
    {
        error = path + ": cannot read";
        return false;
    }
    if (static_cast<uint64_t>(size) > kMaxFileBytes)
    {
        error = path + ": too large for an image file";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
    {
        error = path + ": cannot read";
        return false;
    }
    if (!readPng(bytes.data(), bytes.size(), image, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace Asset
