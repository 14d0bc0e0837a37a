/*
 * Keeps a global registry that maps names to shaders, keyed by the lower-cased name and guarded by
 * one lock, and places shaders on the shader heap. initRegistry sizes the table to mMaxShaders
 * once. registerShader runs postLoad and names a shader before adding it, and find and
 * isShaderInRegistry read the table. removeAll deletes every registered shader on the registry's
 * heap, and shutdownRegistry releases the table so initRegistry can run again. loadGroup builds an
 * "@app:" path to a ".shaders" file and passes it to cHcShaderGroup::load.
 */
#include "render/shaders/shader.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/threads/mutex.h"
#include "render/shaders/shader_group.h"
#include "render/shaders/shader_heap_internal.h"

cHcShader::tRegistry cHcShader::mRegistry;
cFxMemoryHeap* cHcShader::mRegistryShadersHeap = nullptr;
bool cHcShader::mIsThreadSafe = false;
bool cHcShader::mRegistryInitialised = false;
const char* cHcShader::mLastGroupFolder = nullptr;
const char* cHcShader::mLastGroupName = nullptr;

namespace
{

// The table is read by the main thread's look-ups while a group may load on
// the worker, so every use of it holds this lock. Constructed on first use:
// static initialisers elsewhere may already look shaders up.
cFxMutex& registryLock()
{
    static cFxMutex lock;
    return lock;
}

const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

void* cHcShader::operator new(std::size_t size)
{
    return hcShaderAlloc(size, "a shader");
}

void cHcShader::operator delete(void* p, std::size_t size)
{
    hcShaderFree(p, size);
}

void cHcShader::initRegistry()
{
    // Read before the lock: a load on another thread holds the main heap
    // while it waits for the registry.
    cFxMemoryHeap* heap = gHcMainMemory;
    cFxMutexLock lock(registryLock());
    if (mRegistryInitialised)
        return;
    // Failing to reserve mMaxShaders entries stops the program.
    if (heap == nullptr || !mRegistry.init(*heap, false, mMaxShaders))
        cDebugStream::stopMsg("Shader registry: no room for %d entries", mMaxShaders);
    // Only the first initialisation picks the heap; a re-initialisation after shutdown keeps it.
    if (mRegistryShadersHeap == nullptr)
        mRegistryShadersHeap = heap;
    mRegistryInitialised = true;
}

cFxString<char> cHcShader::makeGroupPath(const char* directory, const char* group)
{
    const cFxString<char> folder(orEmpty(directory));
    cFxString<char> path("@app:");
    // Example: ("shaders", "ui") and ("shaders/", "ui") both give "@app:shaders/ui.shaders"; a
    // null or empty directory gives "@app:ui.shaders".
    if (folder.length() > 0)
        path = folder.endsWith("/") ? path + folder : path + folder + "/";
    return path + orEmpty(group) + ".shaders";
}

void cHcShader::loadGroup(const char* directory, const char* group)
{
    mLastGroupFolder = directory;
    mLastGroupName = group;
    cHcShaderGroup::load(cFxPath(makeGroupPath(directory, group)));
}

cHcShader* cHcShader::find(const cFxName<char>& name)
{
    // Lower-cased to match registerShader, so look-ups ignore case.
    const cFxName<char> key(name.toLower());
    cFxMutexLock lock(registryLock());
    cHcShader* shader = nullptr;
    mRegistry.find(key, shader);
    return shader;
}

bool cHcShader::isShaderInRegistry(const cHcShader* shader)
{
    cFxMutexLock lock(registryLock());
    for (cHcShader** item = mRegistry.getFirst(); item != nullptr; item = mRegistry.getNext(*item))
    {
        if (*item == shader)
            return true;
    }
    return false;
}

bool cHcShader::registerShader(cHcShader* shader, const cFxName<char>& name)
{
    const cFxName<char> key(name.toLower());
    cFxMutexLock lock(registryLock());
    cHcShader* existing = nullptr;
    // A null shader or a name already registered is refused without a message.
    if (shader == nullptr || mRegistry.find(key, existing))
        return false;
    if (mRegistry.getCount() >= mMaxShaders)
    {
        cDebugStream::outputError("Shader registry holds at most %d shaders: \"%s\" is not registered",
                                  mMaxShaders, key.getCStr());
        return false;
    }
    // postLoad and the name are set before add; if add fails the name is cleared, but postLoad has
    // already run.
    shader->postLoad();
    shader->setName(key);
    if (!mRegistry.add(shader, key))
    {
        cDebugStream::outputError("Shader registry has no room: \"%s\" is not registered", key.getCStr());
        shader->setName(cFxName<char>());
        return false;
    }
    return true;
}

int cHcShader::getRegisteredCount()
{
    cFxMutexLock lock(registryLock());
    return mRegistry.getCount();
}

void cHcShader::removeAll()
{
    if (mRegistryShadersHeap == nullptr)
        return; // never initialised: nothing was registered
    // Deletes the shaders within the scope of the registry's heap, then empties the table, which
    // stays initialised.
    cHcShaderHeapScope scope(mRegistryShadersHeap, mIsThreadSafe);
    cFxMutexLock lock(registryLock());
    for (cHcShader** item = mRegistry.getFirst(); item != nullptr; item = mRegistry.getNext(*item))
        delete *item;
    mRegistry.removeAll();
}

void cHcShader::shutdownRegistry()
{
    cFxMutexLock lock(registryLock());
    if (mRegistryInitialised)
        mRegistry.shutdown();
    mRegistryInitialised = false;
}
