// The set-up of the particle manager and emitter tests: a test disc with a
// settings script, definition files and the sample disc's particle texture
// group, a heap for the groups, and helpers to make the manager and run
// frames of it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entities/effects/particle_manager.h"
#include "entities/level_context.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/heap_table.h"
#include "particles/runtime/particle_interface.h"
#include "render/textures/texture.h"
#include "tests/entities/entity_test_support.h"

namespace particletest
{

inline cFxMemoryHeapPassThru& namedHeap(const char* name)
{
    static std::vector<cFxMemoryHeapPassThru*> heaps;
    for (cFxMemoryHeapPassThru* heap : heaps)
        if (std::string(heap->getName()) == name)
            return *heap;
    auto* heap = new cFxMemoryHeapPassThru();
    heap->init(name, 1 << 28);
    heaps.push_back(heap);
    return *heap;
}

inline std::vector<unsigned char> bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

inline std::vector<unsigned char> readSourceFile(const std::string& path)
{
    std::ifstream in(std::filesystem::path(ENGINE_SOURCE_DIR) / path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// A definition file of whole descriptors: type, name and body lines each.
struct sDescriptor
{
    int mType;
    std::string mName;
    std::vector<std::string> mBody;
};

inline std::string definitionFile(const std::vector<sDescriptor>& descriptors)
{
    std::string text = "ParticleSystemEd_File_(C)2004_Zorv_Ltd\r\nFile_Version 2.000000\r\n"
                       "Num_Particle_Descriptors " +
                       std::to_string(descriptors.size()) + "\r\n";
    for (const sDescriptor& pd : descriptors)
    {
        text += "Particle_Descriptor_Type " + std::to_string(pd.mType) + "\r\nParticle_Descriptor_Name " +
                pd.mName + "\r\n";
        for (const std::string& line : pd.mBody)
            text += line + "\r\n";
        text += std::string(65, '*') + "\r\n";
    }
    return text;
}

// The effect the tests start: an emitter "Burst" of short-lived sparks.
inline std::string burstFile()
{
    return definitionFile({{2, "Burst", {"Emit_Per_Turn 1 NONE", "Life 2", "Particle_Descriptor Spark"}},
                           {1, "Spark", {"Texture spark", "Life 2"}}});
}

// A level as the particle manager's steering sees it: only its address
// counts.
struct sBareLevel : Entity::iLevelContext
{
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
};

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        entitytest::giveHeaps();
        mSavedQuembra = Mem::quembra;
        Mem::quembra = &namedHeap("TestQuembra");
        mSavedDynamic = gHcDynamicMemory;
        gHcDynamicMemory = &namedHeap("TestDynamic");
        cHcTexture::removeAll();
        mEnv.writeDiscFile("Textures/Particles/particles.TgWii",
                           readSourceFile("disc/Textures/Particles/particles.TgWii"));
        mEnv.writeDiscFile("fx/sets/fx.par", bytes(burstFile()));
        writeSettings("quembraSettings = { particleSetDirectoryRoot = \"fx/sets/\", "
                      "meshDirectoryRoot = \"@app:fx/meshes/\" }\n"
                      "textureMap = { { filename = \"@app:Textures/Particles/particles\" } }\n"
                      "parFiles = { { filename = \"fx\" } }\n");
    }

    void TearDown() override
    {
        mManager.reset();
        cHcTexture::removeAll();
        gHcDynamicMemory = mSavedDynamic;
        Mem::quembra = mSavedQuembra;
    }

    void writeSettings(const std::string& lua) const
    {
        mEnv.writeDiscFile("Scripts/Effects/quembraParticles.lua", bytes(lua));
    }

    Effects::cParticleMngr_quembra& makeManager()
    {
        mManager = std::make_unique<Effects::cParticleMngr_quembra>();
        return *mManager;
    }

    static float libraryTime() { return CParticleInterface::mPI->mTime; }

    // First: scripts of the derived fixtures need the heaps.
    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    cFileTestEnvironment& mEnv = cFileTestEnvironment::get();
    std::unique_ptr<Effects::cParticleMngr_quembra> mManager;
    cFxMemoryHeap* mSavedQuembra = nullptr;
    cFxMemoryHeap* mSavedDynamic = nullptr;
};

} // namespace particletest
