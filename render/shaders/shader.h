// The abstract shader and the registry of loaded shaders.
//
// Shaders come from shader group files (shader_group.h); a group load
// registers each shader under its lower-cased name, and the registry owns
// them until removeAll. Materials and other users only point at them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/name_to_item_table.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcMatrixPipeline;

class cHcShader
{
public:
    using tRegistry = tFxNameToItemTable<cHcShader*, cFxName<char>>;

    cHcShader() = default;
    cHcShader(const cHcShader&) = delete;
    cHcShader& operator=(const cHcShader&) = delete;
    virtual ~cHcShader() = default;

    virtual int getUVChannel(unsigned int channel) = 0;
    virtual void updateMatrices(cHcMatrixPipeline& pipeline) = 0;
    virtual void updateBlendingMatrices(unsigned int count, const unsigned short* indices) = 0;
    // Called once, when the loader registers the shader.
    virtual void postLoad() {}
    virtual bool getRequiresBBCopy() { return false; }

    void setName(const cFxName<char>& name) { mName = name; }
    const cFxName<char>& getName() const { return mName; }
    uint32_t getNumPasses() const { return mNumPasses; }

    // Shaders and everything they allocate live in the current main heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // Gives the registry its node storage (mMaxShaders nodes from the current
    // main heap) and, unless one was set before, takes the current main heap
    // as the shader heap.
    static void initRegistry();
    // Loads "@app:<directory>/<group>.shaders" (see makeGroupPath).
    static void loadGroup(const char* directory, const char* group);
    // "@app:" + directory + "/" + group + ".shaders"; a directory ending in
    // "/" gets no second one, and an empty (or null) directory none at all.
    static cFxString<char> makeGroupPath(const char* directory, const char* group);
    // The shader registered under the name in any letter case, or null.
    static cHcShader* find(const cFxName<char>& name);
    static bool isShaderInRegistry(const cHcShader* shader);
    // Registers the shader under the lower-cased name: calls postLoad, names
    // it and adds it. The first shader of a name stands: a later one of the
    // same name in any case is refused, as is any shader once mMaxShaders are
    // registered (with a message). True when registered; a refused shader
    // stays the caller's.
    static bool registerShader(cHcShader* shader, const cFxName<char>& name);
    static int getRegisteredCount();
    // Destroys every registered shader (into the shader heap) and empties the
    // registry.
    static void removeAll();
    // Empties the registry and releases its node storage.
    static void shutdownRegistry();

    static constexpr int mMaxShaders = 512;
    static tRegistry mRegistry;
    static cFxMemoryHeap* mRegistryShadersHeap;
    // Set by the application's start-up: loads and removal then hold the main
    // heap's lock while they redirect it.
    static bool mIsThreadSafe;
    static bool mRegistryInitialised;
    // The last group asked for (test support).
    static const char* mLastGroupFolder;
    static const char* mLastGroupName;

protected:
    uint32_t mNumPasses = 0;
    cFxName<char> mName;
};
