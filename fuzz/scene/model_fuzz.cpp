// libFuzzer target: arbitrary bytes loaded as a model file through
// cHcGeometry::load, which reads them with cDeltaSerializer over the
// renderer's generated records (model, nodes, primitive sets, materials). A
// damaged file must be refused (a message, a null model, no temporaries
// left) and a loaded one destroyed again, never a crash, a stop or a leak.
//
// A loaded model is drawn first, in three frames of a small display, with
// every material showing one reflection-mapped stage (the model's own, and
// one above its root for the sets outside them): as it is, with every set
// blended from two matrices (skinned), and coloured by primitive set
// (statistics mode 1).
//
// Each input is written to the disc as fuzz.GeoWii, in a temporary disc root
// of its own, and loaded by name as the game loads models.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx_host.h"
#include "platform/nand/nand.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/geometry/aa_cache.h"
#include "render/materials/base_material.h"
#include "render/materials/explicit_state_material.h"
#include "render/shaders/shader_technique_wii.h"
#include "render/viewports/view_port.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/material_nodes.h"
#include "tests/support/scratch_folder.h"

namespace
{

cFxMemoryHeapPassThru gTemporaryHeap;
cFxMemoryHeapPassThru gMem2Heap;
std::string gModelPath;

cHcViewPort* gView = nullptr;
int gDrawingTemporaryBytes = 0;
int gDrawingMem2Bytes = 0;
cHcShaderTechniqueWii* gReflectiveTechnique = nullptr;
cHcExplicitStateMaterial* gReflective = nullptr;
// Put above a model's root for its draw: the sets outside the model's own
// material nodes draw with the reflective material.
cHcSGNodeMaterial* gReflectiveRoot = nullptr;
// Room for the skinned sets and reflection blocks of a model's first pass.
void* gSkinnedBlocks[64];
void* gSkinnedSecondBlocks[64];
void* gReflectionBlocks[64];

// One pass of one stage, reflection-mapped on texture coordinate channel 0.
cHcShaderTechniqueWii* reflectiveTechnique()
{
    auto* stage = new cHcShaderTechniqueWii::cStage;
    stage->mReflectionMapped = true;
    stage->mUVChannel = 0;
    auto* pass = new cHcShaderTechniqueWii::cPass;
    pass->setStageCount(1);
    pass->setStage(0, stage);
    auto* technique = new cHcShaderTechniqueWii;
    technique->setPassCount(1);
    technique->setPass(0, pass);
    return technique;
}

// A display of 64 × 48 pixels, the draw interface with a dynamic buffer
// large enough for any model a fuzzed file can describe, and a view port
// looking down +z from the origin.
void startDrawing()
{
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    GXHostReset();
    // The defaults, never the settings file of the user running the target.
    SCHostSetSettings(sSCHostSettings());
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    display.init(nullptr, 64, 48, "fuzz", false, cHcDisplayManager::eAntialias_None, nullptr);
    display.mMinRetracesPerFrame = 0;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.mWii.setDynamicBufferSize(4 << 20);
    draw.init();
    gView = new cHcViewPort(64, 48, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f);

    gReflectiveTechnique = reflectiveTechnique();
    // The shaders the seed models' materials name are reflective too.
    cHcShader::initRegistry();
    for (const char* name : {"LitColour", "VertexColour", "TexturedUnlit", "TexturedLit", "Reflective"})
        cHcShader::registerShader(reflectiveTechnique(), cFxName<char>(name));
    gReflective = new cHcExplicitStateMaterial;
    gReflective->setShader(gReflectiveTechnique);
    gReflectiveRoot = new cHcSGNodeMaterial;
    gReflectiveRoot->mMaterial = gReflective;
    gReflectiveRoot->setChildCount(1);
}

// At exit, before the leak check.
void stopDrawing()
{
    gReflectiveRoot->setChild(0, nullptr);
    delete gReflectiveRoot;
    delete gReflective;
    cHcShader::removeAll();
    cHcShader::shutdownRegistry();
    delete gView;
    cHcDrawInterface::mSingleInstance.shutdown();
    cHcDisplayManager::mSingleInstance.shutdown();
    VIHostReset();
}

void drawModel(cHcGeometry& model)
{
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    cFxMatrix4x4 placement;
    placement.setIdentity();
    placement.setTranslation(cFxVector4(0, 0, 5, 1));
    cFxMatrix4x4 bones[2] = {placement, placement};
    bones[1].rotateZ(0.5f);
    // The model's own materials show the mapped stage too, for the draw.
    std::vector<cHcShader*> shaders(model.mMaterialCount, nullptr);
    for (uint32_t i = 0; i < model.mMaterialCount; ++i)
        if (cHcBaseMaterial* material = model.getMaterial(static_cast<int>(i)))
        {
            shaders[i] = material->getShader();
            material->setShader(gReflectiveTechnique);
        }
    cHcSceneGraphNode* root = model.mRoot;
    gReflectiveRoot->setChild(0, root);
    model.mRoot = gReflectiveRoot;
    for (int way = 0; way < 3; ++way)
    {
        draw.beginScene();
        cHcDisplayManager::mSingleInstance.beginPass();
        gView->apply(draw, true);
        if (way == 1)
        {
            cHcDrawContext bonesContext;
            bonesContext.mTransformSet.mCount = 2;
            bonesContext.mTransformSet.mMatrices = bones;
            draw.setDrawContext(bonesContext, false);
            draw.setBlendingTransform(0, 0);
            draw.setBlendingTransform(1, 1);
            draw.clearDrawContext(bonesContext, false);
            draw.setNumBlendingTransforms(2);
        }
        if (way == 2)
            cHcDrawStatistics::getIt().setColouringMode(cHcDrawStatistics::DISPLAY_STRIPS);
        cHcAACacheWii cache;
        cache.mSkinnedCapacity = 64;
        cache.mSkinnedBuffers = gSkinnedBlocks;
        cache.mSkinnedSecondBuffers = gSkinnedSecondBlocks;
        cache.mReflectiveCapacity = 64;
        cache.mReflectionBuffers = gReflectionBlocks;
        model.draw(placement, nullptr, nullptr, nullptr, false, -1, false, &cache);
        draw.setNumBlendingTransforms(0);
        cHcDrawStatistics::getIt().setColouringMode(cHcDrawStatistics::DISPLAY_NORMAL);
        draw.endScene();
        draw.submitScene();
        VIHostStepRetrace();
    }
    model.mRoot = root;
    gReflectiveRoot->setChild(0, nullptr);
    for (uint32_t i = 0; i < model.mMaterialCount; ++i)
        if (cHcBaseMaterial* material = model.getMaterial(static_cast<int>(i)))
            material->setShader(shaders[i]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Removed, with what the runs wrote in it, at the program's exit.
    static const enginetest::cScratchFolder scratch("model_fuzz");
    const std::string root = scratch.path();
    gModelPath = root + "/fuzz.GeoWii";
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gMem2Heap.init("FuzzMem2", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    gHcMem2Memory = &gMem2Heap;
    startDrawing();
    std::atexit(stopDrawing);
    gDrawingTemporaryBytes = gTemporaryHeap.getUsedBytes();
    gDrawingMem2Bytes = gMem2Heap.getUsedBytes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(gModelPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    cHcGeometry* model = cHcGeometry::load(cFxString<char>("@app:fuzz"));
    if (model != nullptr)
        drawModel(*model);
    delete model;
    // A refused or loaded model leaves no temporaries and nothing in the
    // second memory bank beyond what drawing holds from its start.
    if (gTemporaryHeap.getUsedBytes() != gDrawingTemporaryBytes || gMem2Heap.getUsedBytes() != gDrawingMem2Bytes)
        std::abort();
    return 0;
}
