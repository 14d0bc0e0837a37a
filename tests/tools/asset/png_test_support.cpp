/*
 * Builds PNG files in memory with libpng for the asset tests. encodePng hands libpng a write
 * callback that appends each output block to a byte vector, writes the header, any palette and
 * tRNS chunk, then the rows exactly as the spec stores them. The image overload turns packed
 * texels into 8-bit RGBA rows and passes them to the spec overload. writeFile and readFile carry
 * raw bytes between a path and a vector.
 */
#include "tests/tools/asset/png_test_support.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace assettest
{
namespace
{

void append(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is the output vector that encodePng registers with png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes straight into a vector, so there is nothing to flush.
void flush(png_structp) {}

} // namespace

std::vector<uint8_t> encodePng(const sPngSpec& spec)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the structs are freed before the exception
    // leaves.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode the test PNG");
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, spec.mWidth, spec.mHeight, spec.mBitDepth, spec.mColourType,
                 spec.mInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.mPalette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(spec.mPalette.data()),
                     static_cast<int>(spec.mPalette.size() / 3));
    if (!spec.mTransparency.empty())
        png_set_tRNS(png, info, spec.mTransparency.data(), static_cast<int>(spec.mTransparency.size()),
                     nullptr);
    std::vector<png_bytep> rows;
    // The row length is the byte count divided by the height, so mRows must hold whole, equal
    // rows; a 2 × 1 RGBA image gives 8 / 1 = 8. A height of 0 gives stride 0 and no rows.
    const size_t stride = spec.mHeight > 0 ? spec.mRows.size() / spec.mHeight : 0;
    for (uint32_t y = 0; y < spec.mHeight; ++y)
        rows.push_back(const_cast<png_bytep>(spec.mRows.data() + y * stride));
    png_set_rows(png, info, rows.data());
    // The identity transform writes the bytes unchanged, so sub-byte and 16-bit samples must
    // already be packed big-endian in mRows.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodePng(const Asset::sRgbaImage& image)
{
    sPngSpec spec;
    spec.mWidth = image.mWidth;
    spec.mHeight = image.mHeight;
    // Channels 0 to 3 come out in R, G, B, A order, the byte order of an 8-bit RGBA row.
    for (uint32_t texel : image.mTexels)
        for (int c = 0; c < 4; ++c)
            spec.mRows.push_back(static_cast<uint8_t>(Asset::channel(texel, c)));
    return encodePng(spec);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace assettest
