/*
 * Loads texture groups from disc and registers them with the current resolver, through which
 * textures are then found by name and groups removed. A load redirects the main heap to the
 * caller's heap and deserialises the file. It checks every texture's pixel block and palette
 * against what the hardware chain needs, and only then registers the group and its textures under
 * canonicalised lower-case names with new UIDs. Any failed check throws a refusal that the load
 * catches, cleans up after and reports. Removal redirects both heaps to the group's own, so its
 * memory goes back there.
 */
#include "render/textures/texture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/temporary.h"
#include "platform/gx/gx.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_setup.h"
#include "reflection/streams/serializer.h"
#include "render/textures/texture_data.h"
#include "render/textures/texture_group.h"
#include "render/textures/texture_load_scope.h"
#include "render/textures/texture_resolver.h"

namespace
{

constexpr int kReadBufferSize = 10240;
constexpr int kWriteBufferSize = 128;
constexpr int kCubeFaces = 6;
// GXGetTexBufferSize takes each side as 16 bits, so larger sides are refused before the cast would
// truncate them.
constexpr std::uint32_t kMaxTexelsPerSide = 0xFFFF;

cHcTextureResolverRegistry& defaultResolver()
{
    static cHcTextureResolverRegistry resolver;
    return resolver;
}

// The current resolver: the default one unless another was set.
cHcTextureResolver& currentResolver()
{
    return cHcTexture::mResolver != nullptr ? *cHcTexture::mResolver : defaultResolver();
}

// Every caller runs under the try in loadGroup(file, ...), which catches the thrown sHcLoadRefusal
// and reports its message.
[[noreturn]] void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    sHcLoadRefusal refused{cFxString<char>::vFormat(format, args)};
    va_end(args);
    throw refused;
}

bool isColourIndexed(eHcImageFormat format)
{
    return format == HC_IMAGE_FORMAT_PAL4 || format == HC_IMAGE_FORMAT_PAL8;
}

// What binding reads must be in the file: the whole chain of level 0's
// format in its tiled layout, and for colour-indexed images a palette with
// its entries.
void checkTexture(const cHcTexture* texture, int index)
{
    if (texture == nullptr)
        refuse("texture %d is missing", index);
    const cHcTextureData* data = texture->getData();
    if (data == nullptr || data->getMipCount() == 0)
        refuse("texture %d has no image", index);
    const cHcImageWii& top = data->getMip(0);
    // getIsTopMipLevel is read as the byte size of the whole pixel block; zero, a missing blob or
    // a blob of another size is refused.
    const std::uint32_t blockSize = top.getIsTopMipLevel();
    if (blockSize == 0 || top.getBlob() == nullptr ||
        static_cast<std::uint32_t>(top.getBlobSize()) != blockSize)
        refuse("texture %d has no pixel data", index);
    if (texture->getWidth() > kMaxTexelsPerSide || texture->getHeight() > kMaxTexelsPerSide)
        refuse("texture %d is %u x %u texels", index, texture->getWidth(), texture->getHeight());
    const int levels = data->getMipCount();
    // The mipmap flag is set and the level count passed only when there is more than one level; a
    // block smaller than that chain is refused.
    const std::uint32_t needed = GXGetTexBufferSize(
        static_cast<std::uint16_t>(texture->getWidth()), static_cast<std::uint16_t>(texture->getHeight()),
        static_cast<std::uint32_t>(top.getFormat()), levels > 1 ? GX_TRUE : GX_FALSE,
        static_cast<std::uint8_t>(levels));
    if (needed > blockSize)
        refuse("texture %d needs %u bytes of pixel data, the file has %u", index, needed, blockSize);
    // The block is sized by the declared count; bytes the file does not hold
    // would be drawn as zeros.
    if (!top.getBlobIsFull())
        refuse("texture %d declares %u bytes of pixel data (IsTopMipLevel), the file holds %d", index,
               blockSize, top.getBlobFilled());
    const cHcPalette* palette = data->getPalette();
    if (palette != nullptr)
    {
        // A negative calcDataSize, a missing or short blob, or more than 0xFFFF entries are all
        // refused.
        const int paletteSize = palette->calcDataSize();
        if (palette->getBlob() == nullptr || paletteSize < 0 || palette->getBlobSize() < paletteSize ||
            palette->getNumEntries() > 0xFFFF)
            refuse("texture %d has a palette of %u entries without their data", index,
                   palette->getNumEntries());
        if (!palette->getBlobIsFull())
            refuse("texture %d declares a palette of %u entries (%d bytes), the file holds %d bytes", index,
                   palette->getNumEntries(), paletteSize, palette->getBlobFilled());
    }
    else if (isColourIndexed(top.getFormat()))
        refuse("texture %d is colour-indexed without a palette", index);
}

// The group the file holds, checked; refuses anything else. The group class
// is found through the registry by name: its records are generated into the
// metadata library, which is built above this one.
cHcTextureGroup* readGroup(cFxFile& file)
{
    cDeltaSerializer serializer;
    const cDeltaAccessor root = serializer.load(file);
    const cDeltaClass rootClass = root.getType().getClass();
    void* const object = root.getData();
    if (object == nullptr)
        refuse("the file holds no object");
    // Classes are compared by registered name; a root of another class is deleted through its
    // record's deleter, when it has one, before the refusal.
    if (!(rootClass == cDeltaClass(cFxName<char>("cHcTextureGroup"))))
    {
        if (rootClass.getRecord() != nullptr && rootClass.getRecord()->mDelete != nullptr)
            rootClass.getRecord()->mDelete(object);
        refuse("its root is a %s, not a cHcTextureGroup", rootClass.getName());
    }
    cHcTextureGroup* group = static_cast<cHcTextureGroup*>(object);
    // The first texture that fails its check refuses the whole group.
    for (int i = 0; i < group->getTextureCount(); ++i)
        checkTexture(group->getTexture(i), i);
    return group;
}

} // namespace

cHcTextureResolver* cHcTexture::mResolver = nullptr;
bool cHcTexture::mIsThreadSafe = false;
std::uint16_t cHcTexture::mLastUID = 0;

cHcTexture::cHcTexture() : mName("Unknown")
{
    // The load scope is told of objects made this way, so a refused load's destroyAll can reach
    // them; a texture made from data registers with the resolver at once instead.
    cHcTextureLoadScope::noteCreated(this);
}

cHcTexture::cHcTexture(cHcTextureData* data) : mDepth(0), mName("Unknown"), mData(data)
{
    currentResolver().addTexture(this);
}

cHcTexture::~cHcTexture()
{
    cHcTextureLoadScope::noteDestroyed(this);
    delete mData;
    deleteTextureDebugData();
}

void cHcTexture::setData(cHcTextureData& data)
{
    setDataPointer(&data);
}

void cHcTexture::setDataPointer(cHcTextureData* data)
{
    // Passing the pointer already held keeps it; any other pointer deletes the old data first, and
    // the texture owns the new one.
    if (data != mData)
        delete mData;
    mData = data;
}

void cHcTexture::gatherTextureData()
{
    if (mDebugData == nullptr || mData == nullptr)
        return;
    sHcTextureDebugData& debug = *mDebugData;
    // The count comes from the debug record, whose arrays it sized, not from the data.
    const int levels = debug.mMipCount;
    debug.mFormat = levels > 0 ? mData->getMip(0).getFormat() : HC_IMAGE_FORMAT_UNSUPPORTED;
    for (int i = 0; i < levels; ++i)
    {
        const cHcImageWii& image = mData->getMip(i);
        debug.mWidths[i] = image.getWidth();
        debug.mHeights[i] = image.getHeight();
        debug.mDepths[i] = image.getDepth();
        debug.mDataSizes[i] = static_cast<std::uint32_t>(image.calcDataSize());
    }
}

void cHcTexture::makeTextureDebugData()
{
    // A cube map reserves a record per face; the first describes the texture.
    const int records = mCubeMap ? kCubeFaces : 1;
    deleteTextureDebugData();
    mDebugData = new sHcTextureDebugData[records];
    mDebugRecordCount = records;
    const int levels = mData != nullptr ? mData->getMipCount() : 0;
    sHcTextureDebugData& first = mDebugData[0];
    first.mMipCount = levels;
    // Only the first record gets level arrays, sized by the data's level count and zero-length
    // when there is no data.
    first.mWidths = new std::uint32_t[levels];
    first.mHeights = new std::uint32_t[levels];
    first.mDepths = new std::uint32_t[levels];
    first.mDataSizes = new std::uint32_t[levels];
    gatherTextureData();
}

void cHcTexture::deleteTextureDebugData()
{
    if (mDebugData == nullptr)
        return;
    for (int i = 0; i < mDebugRecordCount; ++i)
    {
        delete[] mDebugData[i].mWidths;
        delete[] mDebugData[i].mHeights;
        delete[] mDebugData[i].mDepths;
        delete[] mDebugData[i].mDataSizes;
    }
    delete[] mDebugData;
    // Cleared so a later call, such as the destructor's, frees nothing twice.
    mDebugData = nullptr;
    mDebugRecordCount = 0;
}

// ---------------------------------------------------------------------------
// The static interface
// ---------------------------------------------------------------------------

cHcTexture* cHcTexture::find(const cFxName<char>& name)
{
    return currentResolver().resolve(name);
}

bool cHcTexture::findTextureGroup(const cFxPath& path)
{
    return currentResolver().findGroup(path) != nullptr;
}

cHcTextureGroup* cHcTexture::loadGroup(const cFxString<char>& name, cFxMemoryHeap* heap,
                                       cFxMemoryHeap* mem2Heap, bool debugData)
{
    // The second bank's heap is redirected for the inner load and restored when this returns.
    cHcMem2Heap mem2(mem2Heap);
    return loadGroup(name, heap, debugData);
}

bool cHcTexture::loadGroup(const char* directory, const char* name, bool debugData)
{
    const std::size_t length = std::strlen(directory);
    // A slash is added only when the directory is non-empty and lacks a separator: "tex" or "tex/"
    // with "ui" gives "@app:tex/ui", and "" gives "@app:ui". A path over 255 characters is cut
    // short.
    const bool separated = length == 0 || directory[length - 1] == '/' || directory[length - 1] == '\\';
    char path[256];
    std::snprintf(path, sizeof(path), "@app:%s%s%s", directory, separated ? "" : "/", name);
    return loadGroup(cFxString<char>(path), gHcMainMemory, debugData) != nullptr;
}

cHcTextureGroup* cHcTexture::loadGroup(const cFxString<char>& name, cFxMemoryHeap* heap, bool debugData)
{
    // The platform suffix makes "ui" into "ui.TgWii".
    const cFxPath path(name + ".Tg" + "Wii");
    currentResolver().initHash();
    // A group already registered under this path is not loaded again; the caller gets null with no
    // report.
    if (currentResolver().findGroup(path) != nullptr)
        return nullptr;
    cFxFile file;
    if (!file.open(path, cFxFile::kModeRead, 0, nullptr, kReadBufferSize, kWriteBufferSize))
    {
        FxReportError("Texture group \"%s\" cannot be opened (not on the disc)", path.asString().getCStr());
        return nullptr;
    }
    return loadGroup(file, path, heap, debugData);
}

cHcTextureGroup* cHcTexture::loadGroup(cFxFile& file, const cFxPath& path, cFxMemoryHeap* heap,
                                       bool debugData)
{
    setupDrawMetaData();
    cHcTextureResolver& resolver = currentResolver();
    resolver.initHash();
    // Declared before the load scope, so the scope is destroyed first, while the heap is still
    // redirected; in thread-safe mode the whole load holds the heap mutex.
    cHcBaseMainHeap mainHeap(heap, mIsThreadSafe);
    cHcTextureGroup* group = nullptr;
    cHcTextureLoadScope scope;
    try
    {
        group = readGroup(file);
        file.close();
        // Checked before anything is registered, so that a refusal leaves the
        // registries as they were.
        if (resolver.findGroup(path) != nullptr)
            refuse("a group of that name is loaded already");
        if (!resolver.hasRoomForGroup(group->getTextureCount()))
            refuse("%d more textures do not fit the texture registry", group->getTextureCount());
    }
    catch (const sHcLoadRefusal& refused)
    {
        file.close();
        // Objects noted by the scope are destroyed and every cHcTemporary deleted before the
        // reason is reported and null returned.
        scope.destroyAll();
        cHcTemporary::deleteAll();
        FxReportError("Texture group \"%s\" refused: %s", cFxFile::storedSpelling(path.asString()).getCStr(),
                      refused.mMessage.getCStr());
        return nullptr;
    }

    group->setName(path);
    resolver.addGroup(group);
    const cFxString<char> groupName = path.asString();
    for (int i = 0; i < group->getTextureCount(); ++i)
    {
        cHcTexture* texture = group->getTexture(i);
        const cFxString<char> lower = texture->getName().toLower();
        // The resolver canonicalises each lower-cased name against the group's path before the
        // texture is registered.
        texture->setName(cFxName<char>(resolver.canonicalize(groupName, lower)));
        // The 16-bit counter carries on between loads: with mLastUID at 65535 that texture gets
        // 65535 and the counter wraps to 0.
        texture->mUID = mLastUID++;
        resolver.addTexture(texture);
        if (debugData)
            texture->makeTextureDebugData();
        texture->getData()->postLoad();
    }
    cHcTemporary::deleteAll();
    return group;
}

void cHcTexture::removeGroup(cHcTextureGroup* group, bool)
{
    cHcTextureResolver& resolver = currentResolver();
    // A null group, or one other than the group registered under its own name, is left alone; the
    // flag is ignored.
    if (group == nullptr || resolver.findGroup(group->getName()) != group)
        return;
    destroyGroup(resolver, group);
}

void cHcTexture::removeAll()
{
    cHcTextureResolver& resolver = currentResolver();
    // Relies on destroyGroup unregistering the group, so each getGroup(0) returns the next group
    // or null.
    while (cHcTextureGroup* group = resolver.getGroup(0))
        destroyGroup(resolver, group);
    resolver.clear();
}

void cHcTexture::destroyGroup(cHcTextureResolver& resolver, cHcTextureGroup* group)
{
    // Everything goes back to the heaps the group was loaded into.
    cHcBaseMainHeap mainHeap(group->getMainHeap(), mIsThreadSafe);
    cHcMem2Heap mem2(group->getMem2Heap());
    // Textures are unregistered before the group, and destroyed before the group itself is
    // deleted; both guards restore the heaps on return.
    for (int i = 0; i < group->getTextureCount(); ++i)
        resolver.removeTexture(group->getTexture(i));
    resolver.removeGroup(group);
    group->destroyTextures();
    delete group;
}

cHcTextureResolver& cHcTexture::getDefaultResolver()
{
    return defaultResolver();
}

void cHcTexture::setThreadSafety(bool threadSafe)
{
    currentResolver().setThreadSafe(threadSafe);
    // Only heap guards made after this call see the new flag; a load already running keeps its
    // mode.
    mIsThreadSafe = threadSafe;
}

void cHcTexture::initRegistry()
{
    setupDrawMetaData();
}

void cHcTexture::shutdownRegistry() {}
