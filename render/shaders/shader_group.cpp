/*
 * Loads a shader group file and moves its shaders into the registry. Either load overload checks
 * that the registry is initialised, then points the main heap at the shader heap for the rest of
 * the call. readAndRegister reads the root object inside a refusal scope, closes the file, runs
 * registerShaders and frees every load-time temporary. Ownership runs group → shader sets →
 * platform technique sets → techniques → shader; registerShaders takes a shader out of that chain
 * with takeShader, and whatever stays in it is destroyed by cHcTemporary::deleteAll.
 */
#include "render/shaders/shader_group.h"

#include <typeinfo>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "reflection/types/metadata_setup.h"
#include "reflection/streams/serializer.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_heap_internal.h"
#include "render/shaders/shader_set.h"
#include "render/shaders/shader_technique.h"
#include "render/textures/texture_load_scope.h"

namespace
{
// The access mode and buffer sizes that load(path) passes to cFxFile::open.
constexpr int kReadBufferSize = 16384;
constexpr int kWriteBufferSize = 128;
constexpr int kReadAccess = 1;
} // namespace

// Each set destroys its own platform sets and, through them, their techniques and any shader not
// taken by the registry.
cHcShaderGroup::~cHcShaderGroup()
{
    for (int i = 0; i < mShaders.getCount(); ++i)
        delete mShaders[i];
}

const cFxName<char>& cHcShaderGroup::getPlatform()
{
    // Built on the first call and shared by every later comparison in registerShaders.
    static const cFxName<char> platform(u"Wii");
    return platform;
}

bool cHcShaderGroup::insertShader(cHcMultiPlatformShaderSet* set)
{
    return mShaders.insert(set, "cHcShaderGroup::Shader");
}

cHcMultiPlatformShaderSet* cHcShaderGroup::getShader(int index) const
{
    // An index outside the list gives null instead of reaching the list's storage.
    return index >= 0 && index < mShaders.getCount() ? mShaders[index] : nullptr;
}

bool cHcShaderGroup::insertSemanticSet(void* set)
{
    return mSemanticSets.insert(set, "cHcShaderGroup::SemanticSet");
}

bool cHcShaderGroup::insertConstantSet(void* set)
{
    return mConstantSets.insert(set, "cHcShaderGroup::ConstantSet");
}

void* cHcShaderGroup::getSemanticSet(int index) const
{
    return index >= 0 && index < mSemanticSets.getCount() ? mSemanticSets[index] : nullptr;
}

void* cHcShaderGroup::getConstantSet(int index) const
{
    return index >= 0 && index < mConstantSets.getCount() ? mConstantSets[index] : nullptr;
}

void cHcShaderGroup::registerShaders()
{
    // Example: set "Foo" lists [other platform, platform(t0, t1), platform(t2)]. The first entry
    // is destroyed. t0's shader registers as "foo" and t1 is destroyed. t2's shader is refused
    // because the name is taken, so it stays with t2.
    const cFxName<char>& platform = getPlatform();
    for (int s = 0; s < mShaders.getCount(); ++s)
    {
        cHcMultiPlatformShaderSet* set = mShaders[s];
        if (set == nullptr)
            continue;
        for (int p = 0; p < set->getItemCount(); ++p)
        {
            cHcPlatformTechniqueSet* techniques = set->getItem(p);
            if (techniques == nullptr)
                continue;
            // destroyItem leaves a null slot, so getItemCount and the later indices of this loop
            // stay as they were.
            if (!(techniques->getPlatform() == platform))
            {
                set->destroyItem(p);
                continue;
            }
            // An empty technique set gives null here, and nothing is registered for it.
            cHcShaderTechnique* first = techniques->getItem(0);
            // A shader that is not registered stays with its technique and
            // is destroyed with it.
            if (first != nullptr &&
                cHcShader::registerShader(first->getShader(), cFxName<char>(set->getName())))
                first->takeShader();
            // Runs whether or not registration succeeded; a refused first technique keeps its
            // shader until the temporaries are freed.
            techniques->destroyAllButFirst();
        }
    }
}

cHcShaderGroup* cHcShaderGroup::read(cFxFile& file, const cFxPath& path)
{
    cDeltaSerializer serializer;
    cDeltaAccessor root = serializer.load(file);
    if (!root.getExists() || root.getData() == nullptr)
    {
        FxReportError("Shader group %s holds no object", cFxFile::storedSpelling(path.asString()).getCStr());
        return nullptr;
    }
    const cDeltaClass groupClass(typeid(cHcShaderGroup));
    const cDeltaClass rootClass = root.getType().getClass();
    // The root may be of a class derived from the group; goToBaseClass gives the address of its
    // group part.
    if (groupClass.getExists() && rootClass.isA(groupClass))
        return static_cast<cHcShaderGroup*>(root.goToBaseClass(groupClass).getData());
    FxReportError("Shader group %s: the root object is a %s, not a shader group",
                  cFxFile::storedSpelling(path.asString()).getCStr(), rootClass.getName());
    // Only a root of another class is destroyed here. A group root is returned and freed later by
    // cHcTemporary::deleteAll.
    if (root.getExists())
        root.destroy();
    return nullptr;
}

bool cHcShaderGroup::isRegistryReady(const cFxPath& path)
{
    if (cHcShader::mRegistryInitialised)
        return true;
    FxReportError("Shader group %s: the shader registry is not initialised",
                  cFxFile::storedSpelling(path.asString()).getCStr());
    return false;
}

void cHcShaderGroup::load(const cFxPath& path)
{
    if (!isRegistryReady(path))
        return;
    // The scope lasts to the end of the call, so the open, the read, registration and deleteAll
    // all allocate from and free to the shader heap.
    cHcShaderHeapScope scope(cHcShader::mRegistryShadersHeap, cHcShader::mIsThreadSafe);
    cFxFile file;
    if (!file.open(path, kReadAccess, 0, nullptr, kReadBufferSize, kWriteBufferSize))
    {
        FxReportError("Shader group %s cannot be opened (not on the disc)", path.asString().getCStr());
        return;
    }
    readAndRegister(file, path);
}

void cHcShaderGroup::load(cFxFile& file, const cFxPath& path)
{
    if (!isRegistryReady(path))
    {
        // This overload promises to close the file, even when it refuses to load.
        file.close();
        return;
    }
    cHcShaderHeapScope scope(cHcShader::mRegistryShadersHeap, cHcShader::mIsThreadSafe);
    readAndRegister(file, path);
}

void cHcShaderGroup::readAndRegister(cFxFile& file, const cFxPath& path)
{
    // Set up before the serializer runs; read resolves the group's class from typeid through this
    // metadata.
    setupDrawMetaData();
    cHcShaderGroup* group = nullptr;
    {
        // A damaged file stops the object-stream loader; inside this scope the
        // stop unwinds to here instead of ending the program. Nothing is
        // registered before the whole file has been read, so a refused file
        // leaves the registry as it was; what it had built is freed with the
        // other temporaries (a technique destroys its shader).
        cHcTextureLoadScope refusal;
        try
        {
            group = read(file, path);
        }
        catch (const sHcLoadRefusal& refused)
        {
            FxReportError("Shader group %s refused: %s", cFxFile::storedSpelling(path.asString()).getCStr(),
                          refused.mMessage.getCStr());
            // With a null group nothing is registered, and the registry stays as it was before the
            // call.
            group = nullptr;
        }
    }
    // The file is closed before registration, whatever the outcome of the read.
    file.close();
    if (group != nullptr)
        group->registerShaders();
    // Must follow registerShaders, which takes the registered shaders out of their techniques
    // first. Everything else the file built is freed here, while the shader heap is still the main
    // heap.
    cHcTemporary::deleteAll();
}
