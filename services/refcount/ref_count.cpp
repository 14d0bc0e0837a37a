/*
 * Keeps the two shared-asset tables and the texture reports. init places each table once in static
 * storage, deinit runs their destructors, and the getters return the pointers held in gRefCount,
 * which are null before init and after deinit. Each table calls its loader when an entry is first
 * filled and its unloader when the entry's last reference is dropped; these turn a name into a
 * model or texture group and back. The debug reports read the texture-group table entry by entry,
 * then each group's textures, summing image-data sizes and printing them in megabytes.
 */
#include "services/refcount/ref_count.h"

#include <cstdint>
#include <new>

#include "scene/geometry/geometry.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"
#include "services/graphics/graphics_2d.h"

namespace RefCount
{

// Its table pointers stay null until init places the tables in the static storage below, and go
// back to null in deinit.
sGlobals gRefCount;

namespace
{
// 1024 × 1024: a texture of 3145728 bytes prints as 3.000 in the report.
constexpr double kBytesPerMegabyte = 1048576.0;

// The tables live in static storage: made by init and ended by deinit, they
// take nothing from the heaps, which must not be left holding blocks from a
// start-up that outlive it.
alignas(tGeomArray) unsigned char gGeomStorage[sizeof(tGeomArray)];
alignas(tTexGroupArray) unsigned char gTexGroupStorage[sizeof(tTexGroupArray)];

// Label for the report's compression field. Every other format prints NONE, including the
// unsupported one that textureBytes leaves for a texture without data or mips.
const char* compressionName(eHcImageFormat format)
{
    switch (format)
    {
    case HC_IMAGE_FORMAT_COMPRESSED:
        return "DXT1";
    case HC_IMAGE_FORMAT_COMPRESSED_EXPL_ALPHA:
        return "DXT3";
    case HC_IMAGE_FORMAT_COMPRESSED_INTERP_ALPHA:
        return "DXT5";
    case HC_IMAGE_FORMAT_PAL4:
        return "PAL4";
    case HC_IMAGE_FORMAT_PAL8:
        return "PAL8";
    default:
        return "NONE";
    }
}

// The bytes of all mip levels of a texture (the one block its image data
// holds, every level), and its format (that of level 0).
int textureBytes(const cHcTexture& texture, eHcImageFormat& format, int& mips)
{
    // Set before any return, so a texture without data reports 0 bytes, 0 mips and compression
    // NONE.
    format = HC_IMAGE_FORMAT_UNSUPPORTED;
    mips = 0;
    const cHcTextureData* data = texture.getData();
    if (data == nullptr)
        return 0;
    mips = data->getMipCount();
    // getMip(0) is reached only when a level exists; with none, the format stays unsupported.
    if (mips > 0)
        format = data->getMip(0).getFormat();
    return data->getPlatformData().mImageDataSize;
}
} // namespace

void init()
{
    // The null checks make a second init keep the tables and their entries instead of building
    // over them.
    if (gRefCount.mGeoms == nullptr)
        gRefCount.mGeoms = new (gGeomStorage) tGeomArray(onNewGeom, onDeleteGeom);
    if (gRefCount.mTexGroups == nullptr)
        gRefCount.mTexGroups = new (gTexGroupStorage) tTexGroupArray(onNewTexGroup, onDeleteTexGroup);
}

void deinit()
{
    // The destructor is run by hand because placement new took no heap block. Nulling afterwards
    // lets init build again and makes a repeat deinit do nothing.
    if (gRefCount.mGeoms != nullptr)
        gRefCount.mGeoms->~tGeomArray();
    gRefCount.mGeoms = nullptr;
    if (gRefCount.mTexGroups != nullptr)
        gRefCount.mTexGroups->~tTexGroupArray();
    gRefCount.mTexGroups = nullptr;
}

tGeomArray* getGeoms()
{
    return gRefCount.mGeoms;
}

tTexGroupArray* getTexGroups()
{
    return gRefCount.mTexGroups;
}

// The model goes to whichever main heap is current: the heap plays no part.
cHcGeometry* onNewGeom(const cFxString<char>& name, cFxMemoryHeap&)
{
    return cHcGeometry::load(name);
}

void onDeleteGeom(cHcGeometry* geometry, cFxMemoryHeap&)
{
    // A name whose model failed to load keeps null, and delete of null does nothing.
    delete geometry;
}

cHcTextureGroup* onNewTexGroup(const cFxString<char>& name, cFxMemoryHeap& heap)
{
    return Graphics::loadTexGroup(name, heap);
}

void onDeleteTexGroup(cHcTextureGroup* group, cFxMemoryHeap&)
{
    // A name whose group did not load holds null: there is nothing to remove.
    if (group != nullptr)
        cHcTexture::removeGroup(group);
}

void debug_setCanUnload(bool canUnload)
{
    gRefCount.mDebugCanUnload.store(canUnload);
}

int debug_dumpTextureGroupInfo(cHcTextureGroup* group, bool names, bool sizes, bool memory)
{
    // A null group prints nothing and counts 0 bytes.
    if (group == nullptr)
        return 0;
    cDebugStream::outputString("texinfo: Texture Group %s loaded\n", group->getName().asString().getCStr());
    int total = 0;
    for (int i = 0; i < group->getTextureCount(); ++i)
    {
        const cHcTexture* texture = group->getTexture(i);
        if (texture == nullptr)
            continue;
        eHcImageFormat format;
        int mips;
        const int bytes = textureBytes(*texture, format, mips);
        // Every texture is counted even when all flags are off; then no line is printed and the
        // call only returns the size.
        total += bytes;
        if (!names && !sizes && !memory)
            continue;
        // Parts not asked for are empty strings, so the line closes up: with only sizes it reads
        // "texinfo: , width 64, ...".
        const cFxString<char> name = names ? texture->getName() : cFxString<char>();
        const cFxString<char> size =
            sizes ? cFxString<char>::format(
                        ", width %d, height %d, depth %d, mips %d", static_cast<int>(texture->getWidth()),
                        static_cast<int>(texture->getHeight()), static_cast<int>(texture->getDepth()), mips)
                  : cFxString<char>();
        const cFxString<char> used =
            memory ? cFxString<char>::format(", size (mb) %.3f, compression %s", bytes / kBytesPerMegabyte,
                                             compressionName(format))
                   : cFxString<char>();
        cDebugStream::outputString("texinfo: %s%s%s\n", name.getCStr(), size.getCStr(), used.getCStr());
    }
    return total;
}

void debug_showAllTextures()
{
    tTexGroupArray* groups = getTexGroups();
    if (groups == nullptr)
        return;
    double total = 0.0;
    // Every entry up to the capacity is visited, since freed entries can sit between used ones.
    for (int i = 0; i < tTexGroupArray::getCapacity(); ++i)
    {
        // This is a copy taken under the table's lock; the group pointer in it is used after the
        // lock is released.
        const tTexGroupArray::sElement element = groups->getElement(i);
        // Free entries hold -1; a used entry holding null is a name whose group failed to load.
        if (element.mCount < 1 || element.mItem == nullptr)
            continue;
        const double megabytes =
            debug_dumpTextureGroupInfo(element.mItem, true, true, true) / kBytesPerMegabyte;
        cDebugStream::outputString("%2.2fMb TexGroup %d Has %d Textures\n\n", megabytes, i,
                                   element.mItem->getTextureCount());
        total += megabytes;
    }
    cDebugStream::outputString("Total %2.2fMb in textures\n", total);
}

} // namespace RefCount
