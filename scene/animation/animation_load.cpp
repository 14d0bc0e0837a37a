/*
 * Builds the path folder + name + ".ban", checks the file's size, reads the whole file into a
 * block of exactly that size from `heap`, and passes it to cAnimation::load with the same heap.
 * Each failure reports once and frees whatever it allocated.
 */
#include "scene/animation/animation_load.h"

#include <cstdio>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/text/string.h"
#include "scene/animation/animation.h"

namespace
{

constexpr int kReadBufferSize = 10240;
constexpr int kWriteBufferSize = 128;
// Longer logical paths than this are refused.
constexpr int kMaxPath = 512;

} // namespace

cAnimation* Graphics::exAnimation_load(const char* folder, const char* name, cFxMemoryHeap* heap)
{
    // A null heap is refused as well, because both the bytes and the clip are placed in it.
    if (folder == nullptr || name == nullptr || heap == nullptr)
        return nullptr;
    char path[kMaxPath];
    const int length = std::snprintf(path, sizeof path, "%s%s.ban", folder, name);
    // snprintf returns the untruncated length, so a result of 512 or more means the path was cut:
    // 511 characters plus the terminator fit, 512 do not.
    if (length < 0 || length >= kMaxPath)
        return nullptr;

    const cFxPath logical{cFxString<char>(path)};
    cFxFile::sAttrs attributes = {};
    if (!cFxFile::getAttrs(logical, attributes))
    {
        FxReportError("Animation \"%s\" cannot be opened (not on the disc)", path);
        return nullptr;
    }
    // The size comes from the attributes before the open, so an empty file is reported without
    // being opened.
    if (attributes.mSize <= 0)
    {
        FxReportError("Animation \"%s\" refused: the file is empty", cFxFile::storedSpelling(path).getCStr());
        return nullptr;
    }
    const int size = attributes.mSize;

    cFxFile file;
    if (!file.open(logical, cFxFile::kModeRead, 0, nullptr, kReadBufferSize, kWriteBufferSize))
    {
        FxReportError("Animation \"%s\" cannot be read", cFxFile::storedSpelling(path).getCStr());
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(heap->alloc(size));
    if (bytes == nullptr)
    {
        file.close();
        FxReportError("Animation \"%s\" refused: no room for its %d bytes",
                      cFxFile::storedSpelling(path).getCStr(), size);
        return nullptr;
    }
    const int read = file.readBytes(bytes, size);
    // The file is closed before the size comparison, so both the success path and the failure path
    // release it.
    file.close();
    if (read != size)
    {
        heap->free(bytes, size);
        FxReportError("Animation \"%s\" cannot be read", cFxFile::storedSpelling(path).getCStr());
        return nullptr;
    }
    // The clip owns its image and gives it back to the heap it records as
    // its owner: the heap the image came from.
    cAnimation* animation = cAnimation::load(bytes, static_cast<unsigned int>(size), heap);
    if (animation == nullptr)
    {
        // findFault runs only to word the message; a refused image was left as given, so it checks
        // the same bytes load saw.
        const char* fault = cAnimation::findFault(bytes, static_cast<unsigned int>(size));
        FxReportError("Animation \"%s\" refused: %s", cFxFile::storedSpelling(path).getCStr(),
                      fault != nullptr ? fault : "no room for the clip");
        // Nothing else holds the bytes of a file that did not become a clip.
        heap->free(bytes, size);
    }
    return animation;
}
