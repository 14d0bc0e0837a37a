// The base material: collision surfaces, shader and texture slots, pass
// platform data, the list of live materials and what a material's end
// releases.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "render/materials/collision_material.h"
#include "render/materials/explicit_state_material.h"
#include "render/shaders/shader_heap_internal.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/materials/material_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using shadertest::cTrackedShader;

// Adds nothing to mattest::MaterialTest; the tests below take shader(), mShaderHeap and
// mDynamicHeap from it.
class BaseMaterialTest : public mattest::MaterialTest
{
};

TEST(KnownCollisionSurfaces, ExactNamesGiveTheirValuesAndAnythingElseZero)
{
    const struct
    {
        const char* name;
        uint32_t value;
    } cases[] = {{"OPAQUE_GLASS", 14}, {"SILENT", 17}, {"METAL", 1},  {"METAL_HOLLOW", 2},
                 {"Metal", 0},         {"", 0},        {"CARPET", 0}, {"ICE", 16}};
    // The lookup needs the exact, case-sensitive name: "Metal", an empty name and the unlisted
    // "CARPET" all give 0.
    for (const auto& c : cases)
    {
        cHcCollisionMaterial material;
        material.setCollisionSurface(cFxName<char>(c.name));
        EXPECT_EQ(material.getCollisionSurfaceId(), c.value) << c.name;
    }
    // The table starts with METAL, and its last entry holds 17, the value SILENT gives above.
    EXPECT_EQ(gKnownCollisionSurfaces[0].getName(), cFxName<char>("METAL"));
    EXPECT_EQ(gKnownCollisionSurfaces[kHcKnownCollisionSurfaceCount - 1].getValue(), 17);
}

TEST(BaseMaterial, FlagPropertiesSetOrClearTheirBitAlone)
{
    const struct
    {
        void (cHcBaseMaterial::*set)(bool);
        bool value;
        uint32_t bit;
        bool bitSet;
    } cases[] = {
        {&cHcBaseMaterial::setVisible, false, cHcBaseMaterial::kHidden, true},
        {&cHcBaseMaterial::setVisible, true, cHcBaseMaterial::kHidden, false},
        {&cHcBaseMaterial::setCollidable, false, cHcBaseMaterial::kNotCollidable, true},
        {&cHcBaseMaterial::setCollidable, true, cHcBaseMaterial::kNotCollidable, false},
        {&cHcBaseMaterial::setHasCustomMaxVisibleDistance, true,
         cHcBaseMaterial::kHasCustomMaxVisibleDistance, true},
        {&cHcBaseMaterial::setSuppressFog, true, cHcBaseMaterial::kSuppressFog, true},
        {&cHcBaseMaterial::setSuppressFog, false, cHcBaseMaterial::kSuppressFog, false},
        {&cHcBaseMaterial::setSuppressClip, true, cHcBaseMaterial::kSuppressClip, true},
        {&cHcBaseMaterial::setInstancedRendering, true, cHcBaseMaterial::kInstancedRendering, true},
    };
    for (const auto& c : cases)
    {
        // Each setter runs on flags that are all clear and on flags that are all set, so a write
        // that touched any other bit would show.
        for (uint32_t before : {0x00u, 0xFFu})
        {
            cHcCollisionMaterial material;
            material.mFlags = before;
            (material.*c.set)(c.value);
            // Visible and collidable are stored inverted: passing false sets kHidden or
            // kNotCollidable, and passing true clears it.
            EXPECT_EQ(material.mFlags, c.bitSet ? before | c.bit : before & ~c.bit)
                << c.bit << " " << c.value;
        }
    }
    cHcCollisionMaterial owned;
    // A material that no geometry owns reads kNoOwningGeometry. Setting an index, starting from
    // zero flags, also sets kIndexGeometryOwned and no other flag.
    EXPECT_EQ(owned.getIndexGeometryOwned(), cHcBaseMaterial::kNoOwningGeometry);
    owned.setIndexGeometryOwned(3);
    EXPECT_EQ(owned.getIndexGeometryOwned(), 3);
    EXPECT_EQ(owned.mFlags, cHcBaseMaterial::kIndexGeometryOwned);
}

TEST_F(BaseMaterialTest, NumPassesIsTheShadersOrOneWithoutAShader)
{
    cHcCollisionMaterial material;
    // Without a shader there is one pass; with a two-pass technique there are two.
    EXPECT_EQ(material.getNumPasses(), 1);
    material.setShader(mattest::makeTechnique(cHcShaderTechniqueWii::VF_POSNORMTEX, {}, 2));
    EXPECT_EQ(material.getNumPasses(), 2);
}

TEST_F(BaseMaterialTest, ShaderNameFindsTheRegisteredShaderInAnyCase)
{
    cTrackedShader* registered = shader(1);
    {
        // Registration runs inside a shader heap scope on the fixture's heap, and the scope ends
        // before the material looks the name up.
        cHcShaderHeapScope scope(&mShaderHeap, false);
        ASSERT_TRUE(cHcShader::registerShader(registered, cFxName<char>("StandardLit")));
    }
    cHcCollisionMaterial material;
    // The upper-case name still finds "StandardLit", so the lookup ignores case.
    material.setShaderName(cFxName<char>("STANDARDLIT"));
    EXPECT_EQ(material.getShader(), registered);
}

// Runs when the program stops and prints the stop buffer to stderr, where EXPECT_EXIT can match
// the stop text.
void printStopTextInBaseMaterial()
{
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

TEST_F(BaseMaterialTest, AnUnknownShaderNameStops)
{
    // The block runs in a child process; an unknown shader name must end it with exit code 255 and
    // the stop message.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInBaseMaterial;
            cHcCollisionMaterial material;
            material.setShaderName(cFxName<char>("NoSuchShader"));
        },
        testing::ExitedWithCode(255), "ERROR: Unknown shader NoSuchShader\n");
}

// A material's end leaves a registered shader to the registry and destroys
// one that only the material held.
TEST_F(BaseMaterialTest, DestroyingAMaterialDestroysOnlyAnUnregisteredShader)
{
    cTrackedShader* registered = shader(1);
    {
        cHcShaderHeapScope scope(&mShaderHeap, false);
        ASSERT_TRUE(cHcShader::registerShader(registered, cFxName<char>("lit")));
    }
    // The second material takes this shader without registering it, so the material's end must
    // destroy it, while the registered shader outlives the first material.
    cTrackedShader* own = new cTrackedShader(2);
    {
        cHcCollisionMaterial first;
        first.setShaderName(cFxName<char>("lit"));
        cHcCollisionMaterial second;
        second.setShader(own);
    }
    EXPECT_TRUE(isAlive(registered));
    EXPECT_FALSE(isAlive(own));
}

TEST_F(BaseMaterialTest, RemoveAllEndsEveryMaterialAndFreesNoStorage)
{
    cHcBaseMaterial::cRegistry& registry = cHcBaseMaterial::cRegistry::get();
    const int before = registry.getCount();
    cHcBaseMaterial* materials[3] = {new cHcCollisionMaterial, new cHcExplicitStateMaterial,
                                     new cHcCollisionMaterial};
    materials[2]->setName(cFxName<char>("crate"));
    EXPECT_EQ(registry.getCount(), before + 3);
    // Memory use is read only after the three materials exist, so the check below can show that
    // removeAll frees none of their storage.
    const int used = gHcMainMemory->getUsedBytes();

    // removeAll ends every registered material, not only these three, so the count drops to 0
    // rather than back to before.
    cHcBaseMaterial::removeAll();

    EXPECT_EQ(registry.getCount(), 0);
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), used);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(registry.contains(materials[i]));
    // The destructors have already run, so each object's storage goes back through its class's
    // sized operator delete alone, with no second destruction.
    cHcCollisionMaterial::operator delete(materials[0], sizeof(cHcCollisionMaterial));
    cHcExplicitStateMaterial::operator delete(materials[1], sizeof(cHcExplicitStateMaterial));
    cHcCollisionMaterial::operator delete(materials[2], sizeof(cHcCollisionMaterial));
}

// Materials come and go on the loading thread while the main thread draws
// with others: the list stays whole.
ENGINE_TEST_STARTS_THREADS(BaseMaterial, MaterialsMadeAndEndedOnSeveralThreadsLeaveTheListWhole);
TEST(BaseMaterial, MaterialsMadeAndEndedOnSeveralThreadsLeaveTheListWhole)
{
    cHcBaseMaterial::cRegistry& registry = cHcBaseMaterial::cRegistry::get();
    const int before = registry.getCount();
    cHcCollisionMaterial kept;
    // The flag holds the four threads back until all of them exist, so their materials live at
    // overlapping times.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                // Each thread makes and ends 400 materials, two alive at a time, and each one must
                // be in the registry while it lives.
                for (int i = 0; i < 200; ++i)
                {
                    cHcCollisionMaterial a;
                    cHcCollisionMaterial b;
                    EXPECT_TRUE(registry.contains(&a));
                }
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // After the joins, kept is the only material left from this test, so the count is one above
    // where it started.
    EXPECT_EQ(registry.getCount(), before + 1);
    EXPECT_TRUE(registry.contains(&kept));
}

// --- Pass platform data ---------------------------------------------------------

class cTrackedPassWii : public cHcMaterialPassWii
{
public:
    // Counts destructions so that a test can see setPassPlatformData ending the object it was
    // given.
    ~cTrackedPassWii() override { ++sDestroyed; }
    static int sDestroyed;
};
int cTrackedPassWii::sDestroyed = 0;

class cOtherPlatformPass : public cHcMaterialPassPlatformBase
{
public:
    // Bumps the same counter, so an object for another platform that gets refused is counted as
    // well.
    ~cOtherPlatformPass() override { ++cTrackedPassWii::sDestroyed; }
    float mUScale = 0.5f;
};

TEST_F(BaseMaterialTest, PassPlatformDataIsCopiedAndTheLoadsObjectDestroyed)
{
    cHcCollisionMaterial material;
    material.setPassPlatformDataCount(3);
    cTrackedPassWii::sDestroyed = 0;
    const int dynamicBefore = mDynamicHeap.getUsedBytes();

    // Made with new because setPassPlatformData destroys it: the counter rises to 1, and the
    // record keeps copies of the values.
    auto* data = new cTrackedPassWii;
    data->mUScale = 0.5f;
    data->mVOffset = 0.25f;
    material.setPassPlatformData(2, *data);
    EXPECT_EQ(cTrackedPassWii::sDestroyed, 1);
    EXPECT_EQ(material.getPassPlatformData(2)->mUScale, 0.5f);
    // Fields left unset read their defaults: mVScale stays 1, and record 1, never written, keeps
    // an mUScale of 1.
    EXPECT_EQ(material.getPassPlatformData(2)->mVScale, 1.0f);
    EXPECT_EQ(material.getPassPlatformData(2)->mVOffset, 0.25f);
    EXPECT_EQ(material.getPassPlatformData(1)->mUScale, 1.0f);
    // Copying the data takes no dynamic heap memory.
    EXPECT_EQ(mDynamicHeap.getUsedBytes(), dynamicBefore);
}

TEST_F(BaseMaterialTest, PassPlatformDataOfAnotherPlatformOrBeyondTheRecordsIsRefused)
{
    cHcCollisionMaterial material;
    material.setName(cFxName<char>("crate"));
    cTrackedPassWii::sDestroyed = 0;
    {
        cDebugCapture capture;
        // Data for another platform is refused with an error, but the object is still destroyed.
        material.setPassPlatformData(0, *new cOtherPlatformPass);
        EXPECT_EQ(mattest::errorText(capture.last()),
                  "Material \"crate\": pass platform data 0 is not for this platform: refused");
    }
    {
        cDebugCapture capture;
        auto* data = new cTrackedPassWii;
        data->mUScale = 4.0f;
        // Index kMaxPasses is one past the 8 records, so the data is refused and destroyed, and
        // its mUScale of 4 lands nowhere.
        material.setPassPlatformData(cHcBaseMaterial::kMaxPasses, *data);
        EXPECT_EQ(mattest::errorText(capture.last()),
                  "Material \"crate\" has 8 pass platform records: record 8 refused");
    }
    // Both refused objects were destroyed, and record 0 kept its default.
    EXPECT_EQ(cTrackedPassWii::sDestroyed, 2);
    EXPECT_EQ(material.getPassPlatformData(0)->mUScale, 1.0f);
    {
        cDebugCapture capture;
        // A count of 9 is cut to kMaxPasses with an error.
        material.setPassPlatformDataCount(9);
        EXPECT_EQ(mattest::errorText(capture.last()),
                  "Material \"crate\" cannot have 9 pass platform records: it keeps 8");
    }
    EXPECT_EQ(material.getPassPlatformDataCount(), cHcBaseMaterial::kMaxPasses);
}

// --- Texture slots ------------------------------------------------------------------

TEST(BaseMaterial, MoreThanEightTextureSlotsAreRefused)
{
    cHcCollisionMaterial material;
    material.setName(cFxName<char>("wall"));
    {
        cDebugCapture capture;
        // Nine slots are cut to 8 with an error.
        material.setTextureByNameCount(9);
        EXPECT_EQ(mattest::errorText(capture.last()), "Material \"wall\" cannot have 9 textures: it keeps 8");
    }
    EXPECT_EQ(material.getTextureByNameCount(), 8);
    {
        cDebugCapture capture;
        material.setTextureByName(8, cFxName<char>("brick"));
        EXPECT_EQ(mattest::errorText(capture.last()),
                  "Material \"wall\" has 8 texture slots: texture 8 (\"brick\") refused");
    }
    {
        cDebugCapture capture;
        // A negative slot is reported too; the test checks only that some message came.
        material.setTextureByName(-1, cFxName<char>("brick"));
        EXPECT_FALSE(capture.untouched());
    }
    // A name that finds no texture leaves the slot empty.
    material.setTextureByName(7, cFxName<char>("no such texture"));
    EXPECT_EQ(material.mTextureNames[7], cFxName<char>("no such texture"));
    EXPECT_EQ(material.getTexture(7), nullptr);
    // A negative count reads back as 0.
    material.setTextureByNameCount(-2);
    EXPECT_EQ(material.getTextureByNameCount(), 0);
}

TEST(CollisionMaterial, CloneCopiesTheBaseFields)
{
    cHcCollisionMaterial material;
    material.setName(cFxName<char>("floor"));
    // WOOD maps to 4. The clone must keep that value, the kNotCollidable flag, the name and the z
    // bias, and it must be a cHcCollisionMaterial.
    material.setCollisionSurface(cFxName<char>("WOOD"));
    material.setCollidable(false);
    material.setZBias(4);
    cHcBaseMaterial* copy = material.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<cHcCollisionMaterial*>(copy), nullptr);
    EXPECT_EQ(copy->getName(), cFxName<char>("floor"));
    EXPECT_EQ(copy->getCollisionSurfaceId(), 4u);
    EXPECT_EQ(copy->mFlags, cHcBaseMaterial::kNotCollidable);
    EXPECT_EQ(copy->getZBias(), 4u);
    delete copy;
}

TEST(CollisionMaterial, ApplyChangesNoGraphicsState)
{
    // The reset comes first, so the count covers only the calls made below; update, apply and
    // finalApply together send nothing.
    GXHostReset();
    cHcCollisionMaterial material;
    GXHostSetRecording(true);
    material.update();
    material.apply(0, nullptr, true);
    material.finalApply();
    GXHostSetRecording(false);
    EXPECT_EQ(GXHostRecordCount(), 0u);
}

} // namespace
