// Shader groups built in code for the shader tests: heaps of their own for
// the shaders and the load-time temporaries, and a shader class that keeps
// count of the objects alive.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/temporary.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_group.h"
#include "render/shaders/shader_heap_internal.h"
#include "render/shaders/shader_set.h"
#include "render/shaders/shader_technique.h"
#include "render/shaders/shader_technique_wii.h"

namespace shadertest
{

// Error lines end in the reporting site; the tests read the message before it.
inline bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A console shader that records which instances are alive and which were
// registered (postLoad).
class cTrackedShader : public cHcShaderTechniqueWii
{
public:
    explicit cTrackedShader(int tag) : mTag(tag) { alive().insert(this); }
    ~cTrackedShader() override { alive().erase(this); }
    void postLoad() override { ++mPostLoads; }

    static std::set<const cHcShader*>& alive()
    {
        static std::set<const cHcShader*> objects;
        return objects;
    }

    int mTag;
    int mPostLoads = 0;
};

// The registry on a shader heap of its own, and a dynamic heap for the
// temporaries; torn down (everything removed and freed) after each test.
class ShaderHeapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mShaderHeap.init("Shaders", 16 << 20));
        ASSERT_TRUE(mDynamicHeap.init("HcDynamicMemory", 16 << 20));
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &mDynamicHeap;
        cHcShader::mRegistryShadersHeap = &mShaderHeap;
        cHcShader::initRegistry();
    }

    void TearDown() override
    {
        cHcShader::removeAll();
        cHcShader::shutdownRegistry();
        cHcShader::mRegistryShadersHeap = nullptr;
        {
            cHcShaderHeapScope scope(&mShaderHeap, false);
            cHcTemporary::deleteAll();
        }
        // The tracking list keeps the heap of its first node; this one goes.
        cHcTemporary::mList.mHeap = nullptr;
        EXPECT_EQ(mShaderHeap.getUsedBytes(), 0);
        gHcDynamicMemory = mSavedDynamic;
        mShaderHeap.shutdown();
        mDynamicHeap.shutdown();
        cTrackedShader::alive().clear();
    }

    // Runs what a group load runs after reading the file: registration with
    // the shader heap as the main heap, then the temporaries are freed.
    void registerAndFree(cHcShaderGroup* group)
    {
        cHcShaderHeapScope scope(&mShaderHeap, false);
        group->registerShaders();
        cHcTemporary::deleteAll();
    }

    // A shader made in the shader heap, as the loader makes them.
    cTrackedShader* shader(int tag)
    {
        cHcShaderHeapScope scope(&mShaderHeap, false);
        return new cTrackedShader(tag);
    }

    cHcShaderTechnique* technique(int tag)
    {
        auto* technique = new cHcShaderTechnique;
        technique->setShader(shader(tag));
        return technique;
    }

    // A platform set whose techniques carry shaders tagged with the tags.
    cHcPlatformTechniqueSet* platform(const char* name, std::initializer_list<int> tags)
    {
        auto* set = new cHcPlatformTechniqueSet;
        set->setPlatform(cFxString<char>(name));
        for (int tag : tags)
            set->insertItem(technique(tag));
        return set;
    }

    cHcMultiPlatformShaderSet* shaderSet(const char* name,
                                         std::initializer_list<cHcPlatformTechniqueSet*> sets)
    {
        auto* set = new cHcMultiPlatformShaderSet;
        set->setName(cFxString<char>(name));
        for (cHcPlatformTechniqueSet* platformSet : sets)
            set->insertItem(platformSet);
        return set;
    }

    static int tagOf(const cHcShader* shader) { return static_cast<const cTrackedShader*>(shader)->mTag; }
    static bool isAlive(const cHcShader* shader) { return cTrackedShader::alive().count(shader) != 0; }

    // The temporaries' node list keeps the first dynamic heap it sees for
    // good, so the heaps outlive every test; each test initialises them anew.
    static cFxMemoryHeapPassThru& shaderHeap()
    {
        static cFxMemoryHeapPassThru heap;
        return heap;
    }
    static cFxMemoryHeapPassThru& dynamicHeap()
    {
        static cFxMemoryHeapPassThru heap;
        return heap;
    }

    cFxMemoryHeapPassThru& mShaderHeap = shaderHeap();
    cFxMemoryHeapPassThru& mDynamicHeap = dynamicHeap();
    cFxMemoryHeap* mSavedDynamic = nullptr;
};

} // namespace shadertest
