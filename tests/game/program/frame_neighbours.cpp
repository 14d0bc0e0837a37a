// Finds the frames of a dump (frame_NNNNNN.png, numbered one after another)
// that stand out from their neighbours: a one-frame flash or a one-frame
// stray drawing. Frames are compared at a quarter of their size, in blocks
// of 4 x 4 pixels; two frames differ in a block when one of its mean colour
// channels differs by more than kChannelStep. A frame stands out when it
// differs from both neighbours in many more blocks than they differ from
// each other. At a change of scene (most of the blocks differ) the frame on
// the other side says nothing of it, so a scene's first frame must not
// differ from the next one far more than that one differs from its own
// next, and a scene's last frame likewise from the frame before it (a first
// frame drawn through a camera not yet placed stands out so).
//
// Usage: frame_neighbours DIR
// Prints each frame that stands out and exits 1; 0 when none does; 2 when the
// dump cannot be read.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kBlock = 4;
constexpr int kChannelStep = 24;
// "Many more": a frame's differences against the reference times this,
// plus a margin of this share of the blocks, so that a still scene (no
// difference) does not count a few moving pixels.
constexpr int kFactor = 4;
constexpr double kMarginShare = 0.02;
// More blocks than this share differ: a change of scene.
constexpr double kCutShare = 0.5;

struct sBlocks
{
    int mWidth = 0;
    int mHeight = 0;
    // Sums of the 16 pixels of each block, red, green and blue.
    std::vector<int> mSums;
};

bool readBlocks(const std::string& path, sBlocks& out, std::vector<unsigned char>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        std::fprintf(stderr, "frame_neighbours: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        std::fprintf(stderr, "frame_neighbours: %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    out.mWidth = static_cast<int>(image.width) / kBlock;
    out.mHeight = static_cast<int>(image.height) / kBlock;
    out.mSums.assign(static_cast<size_t>(out.mWidth) * out.mHeight * 3, 0);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < out.mHeight * kBlock; ++y)
    {
        const unsigned char* row = pixels.data() + static_cast<size_t>(y) * stride;
        int* sums = out.mSums.data() + static_cast<size_t>(y / kBlock) * out.mWidth * 3;
        for (int x = 0; x < out.mWidth * kBlock; ++x)
            for (int c = 0; c < 3; ++c)
                sums[(x / kBlock) * 3 + c] += row[x * 3 + c];
    }
    return true;
}

// Blocks in which the two frames differ.
int differingBlocks(const sBlocks& a, const sBlocks& b)
{
    constexpr int kLimit = kChannelStep * kBlock * kBlock;
    int count = 0;
    for (size_t i = 0; i < a.mSums.size(); i += 3)
    {
        if (std::abs(a.mSums[i] - b.mSums[i]) > kLimit ||
            std::abs(a.mSums[i + 1] - b.mSums[i + 1]) > kLimit ||
            std::abs(a.mSums[i + 2] - b.mSums[i + 2]) > kLimit)
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: frame_neighbours DIR\n");
        return 2;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1], error))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame_", 0) == 0 && entry.path().extension() == ".png")
            names.push_back(name);
    }
    if (error)
    {
        std::fprintf(stderr, "frame_neighbours: %s: %s\n", argv[1], error.message().c_str());
        return 2;
    }
    std::sort(names.begin(), names.end());
    if (names.size() < 3)
    {
        std::fprintf(stderr, "frame_neighbours: %s holds %zu frames, not the 3 or more compared\n", argv[1],
                     names.size());
        return 2;
    }
    const long firstNumber = std::atol(names.front().c_str() + 6);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (std::atol(names[i].c_str() + 6) != firstNumber + static_cast<long>(i))
        {
            std::fprintf(stderr, "frame_neighbours: %s does not follow %s: every frame must be dumped\n",
                         names[i].c_str(), names[i - 1].c_str());
            return 2;
        }
    }

    // next[i]: blocks frame i differs in from frame i + 1; skip[i]: from
    // frame i + 2. Three frames are held at a time.
    const size_t n = names.size();
    std::vector<int> next(n, 0), skip(n, 0);
    std::vector<sBlocks> held(3);
    std::vector<unsigned char> pixels;
    int blocks = 0;
    for (size_t i = 0; i < n; ++i)
    {
        sBlocks& current = held[i % 3];
        if (!readBlocks(std::string(argv[1]) + "/" + names[i], current, pixels))
            return 2;
        if (i == 0)
            blocks = current.mWidth * current.mHeight;
        else if (current.mWidth * current.mHeight != blocks)
        {
            std::fprintf(stderr, "frame_neighbours: %s is not the size of %s\n", names[i].c_str(),
                         names[0].c_str());
            return 2;
        }
        if (i >= 1)
            next[i - 1] = differingBlocks(held[(i - 1) % 3], current);
        if (i >= 2)
            skip[i - 2] = differingBlocks(held[(i - 2) % 3], current);
    }

    const int margin = static_cast<int>(kMarginShare * blocks);
    const int cut = static_cast<int>(kCutShare * blocks);
    int standing = 0;
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const int before = next[i - 1];
        const int after = next[i];
        // Neighbours on both sides, or on neither, of a change of scene:
        // they say what the frame should look like.
        if ((before > cut) == (after > cut))
        {
            if (std::min(before, after) > kFactor * skip[i - 1] + margin)
            {
                std::printf(
                    "%s differs from both neighbours in %d and %d of %d blocks; they differ from each "
                    "other in %d\n",
                    names[i].c_str(), before, after, blocks, skip[i - 1]);
                ++standing;
            }
        }
        else if (before > cut && i + 2 < n)
        {
            if (after > kFactor * next[i + 1] + margin)
            {
                std::printf(
                    "%s, the first of its scene, differs from the next frame in %d of %d blocks; that "
                    "one from its next in %d\n",
                    names[i].c_str(), after, blocks, next[i + 1]);
                ++standing;
            }
        }
        else if (after > cut && i >= 2)
        {
            if (before > kFactor * next[i - 2] + margin)
            {
                std::printf(
                    "%s, the last of its scene, differs from the frame before in %d of %d blocks; that "
                    "one from its own before in %d\n",
                    names[i].c_str(), before, blocks, next[i - 2]);
                ++standing;
            }
        }
    }
    if (standing > 0)
        return 1;
    std::printf("%zu frames from %s: none stands out from its neighbours\n", n, names.front().c_str());
    return 0;
}
