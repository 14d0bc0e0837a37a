/*
 * Exercises the particle library's adapter system. The adapter serves as the library's singleton
 * interface and supplies heap memory, line-based file reading, definition-file loading, camera and
 * blend state, ground queries, textures, meshes, shaders and vertex primitives. Most tests use one
 * system that the fixture builds and creates; the loading test builds its own subclass so that set
 * names resolve under the fx directory. Files are first written to the test disc layer and then
 * opened or loaded by name. Load failures are checked through the single report line captured from
 * standard error, and death tests pin the abort messages for misuse.
 */
#include "particles/adapter/quembra_effect_resources.h"
#include "particles/adapter/quembra_effect_system.h"
#include "particles/format/particle_set.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/heaps/binned_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/geometry/dynamic_geometry.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/particles/format/definition_file_fixture.h"
#include "tests/render/draw_fixture.h"
#include "tests/support/threaded_tests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

class QuembraEffectSystem : public FileLayerTest
{
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        // Every test relies on create having succeeded, so a failure here stops the test before
        // the system is used.
        ASSERT_TRUE(mSystem.create());
    }

    // Reads one line into a 16-byte buffer and maps the end of the file to the text "<end>", so
    // expectations only compare strings.
    std::string read()
    {
        char line[16];
        return mSystem.ReadString(line, sizeof line) ? std::string(line) : std::string("<end>");
    }

    cQuembraEffectSystem mSystem{921600, true};
};

using QuembraEffectSystemDeathTest = QuembraEffectSystem;

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, IsTheInterfaceAndTheSingleton);
TEST_F(QuembraEffectSystem, IsTheInterfaceAndTheSingleton)
{
    // Constructing the system registers it both as the library's interface pointer and as its own
    // class singleton; the remaining checks pin the heap name and the fixed depth and primitive
    // settings the adapter reports.
    EXPECT_EQ(CParticleInterface::mPI, &mSystem);
    EXPECT_EQ(cQuembraEffectSystem::mIt, &mSystem);
    EXPECT_STREQ(mSystem.GetDynamicHeap()->getName(), "QuembraMemory");
    EXPECT_EQ(mSystem.GetZTestType(), HC_ZTEST_LESSEQUAL);
    EXPECT_FALSE(mSystem.GetDepthWrite());
    EXPECT_EQ(mSystem.GetSharedSet()->mPrimitiveType, static_cast<std::uint32_t>(GX_TRIANGLESTRIP));
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, MallocKeepsASixteenByteHeaderAndFreeReturnsTheWholeBlock);
TEST_F(QuembraEffectSystem, MallocKeepsASixteenByteHeaderAndFreeReturnsTheWholeBlock)
{
    // Heap usage is read before and after, showing that Malloc charges the main heap for the
    // header too and that Free gives all of it back.
    const int usedBefore = gHcMainMemory->getUsedBytes();
    void* p = mSystem.Malloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    std::uint32_t stored = 0;
    // The 16 bytes just before the returned pointer are the header, and its first 32-bit word
    // holds the block size: 100 requested plus 16 of header, 116.
    std::memcpy(&stored, static_cast<std::uint8_t*>(p) - 16, sizeof stored);
    EXPECT_EQ(stored, 116u);
    EXPECT_GE(gHcMainMemory->getUsedBytes() - usedBefore, 116);
    mSystem.Free(p);
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), usedBefore);
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, ReadStringSkipsWhiteSpaceAndEmptyLines);
TEST_F(QuembraEffectSystem, ReadStringSkipsWhiteSpaceAndEmptyLines)
{
    // The file holds two leading spaces, "A B", an empty CRLF line and a final "C" with no line
    // end.
    mEnv.writeDiscFile("fx/lines.txt", {' ', ' ', 'A', ' ', 'B', '\r', '\n', '\r', '\n', 'C'});
    ASSERT_TRUE(mSystem.OpenFileForReading("fx/lines.txt"));
    // Leading blanks are dropped but the inner space stays, and the CRLF ends the line without
    // being returned.
    EXPECT_EQ(read(), "A B");
    // The empty line between them yields nothing, and the last line counts even without a line
    // break.
    EXPECT_EQ(read(), "C");
    EXPECT_EQ(read(), "<end>");
    mSystem.CloseFile();
    EXPECT_FALSE(mSystem.OpenFileForReading("fx/absent.txt"));
    // A path that does not fit is refused, not cut into another name.
    EXPECT_FALSE(mSystem.OpenFileForReading((std::string("fx/lines.txt") + std::string(300, ' ')).c_str()));
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystemDeathTest, MisusedFilesStopWithTheirMessage);
TEST_F(QuembraEffectSystemDeathTest, MisusedFilesStopWithTheirMessage)
{
    mEnv.writeDiscFile("fx/one.txt", {'x'});
    // Each death statement runs in a child process, so the file this block opens is never open in
    // the test process, and the next check sees no open file.
    EXPECT_DEATH(
        {
            mSystem.OpenFileForReading("fx/one.txt");
            mSystem.OpenFileForReading("fx/one.txt");
        },
        "Can't open a file for reading when one is already open!");
    EXPECT_DEATH(mSystem.CloseFile(), "Can't CloseFile when one isn't open!");
    char line[8];
    EXPECT_DEATH(mSystem.ReadString(line, sizeof line), "Can't ReadString when a file hasn't been opened!");
    // Writing is not supported at all, so the call aborts whatever the state.
    EXPECT_DEATH(mSystem.OpenFileForWriting("x"), "This function should never have been called!");
    EXPECT_DEATH(mSystem.ReportError("Particle Interface instantiated multiple times"),
                 "Particle Interface instantiated multiple times");
}

// The engine's report lines on standard error, as the program lets them out.
class cReportLines
{
public:
    // Enables stream 0 at warning level and starts capturing standard error; only one capture can
    // run at a time, which is why copies are deleted.
    cReportLines()
    {
        cDebugStream::mStreams[0].mHandle = -1;
        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::setReportLevel(eFxReportLevel::warning);
        testing::internal::CaptureStderr();
    }
    ~cReportLines()
    {
        // An untaken capture is still ended here, so the next cReportLines can start its own.
        if (!mTaken)
            testing::internal::GetCapturedStderr();
        // Level and stream go back to debug and disabled, so report output does not reach later
        // tests.
        cDebugStream::setReportLevel(eFxReportLevel::debug);
        cDebugStream::setStreamEnabled(0, false);
    }
    cReportLines(const cReportLines&) = delete;
    cReportLines& operator=(const cReportLines&) = delete;
    // Ends the capture and returns everything written since construction; it may be called only
    // once.
    std::string take()
    {
        mTaken = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool mTaken = false;
};

// The library's reading of a definition file through the adapter.
class cEffectSystemOverFx : public cQuembraEffectSystem
{
public:
    cEffectSystemOverFx() : cQuembraEffectSystem(921600, true) {}
    // Set names passed to LoadAll resolve under "fx/", which is why the reports name "@app:fx/..."
    // paths.
    const char* GetParticleSetDirectoryRoot() override { return "fx/"; }
};

using QuembraEffectFiles = FileLayerTest;

ENGINE_TEST_STARTS_THREADS(QuembraEffectFiles, ADamagedFileIsRefusedInOneLineAndNothingOfItKept);
TEST_F(QuembraEffectFiles, ADamagedFileIsRefusedInOneLineAndNothingOfItKept)
{
    cEffectSystemOverFx system;
    ASSERT_TRUE(system.create());
    ASSERT_TRUE(system.Init(nullptr));
    // Lines: 1 header, 2 version, 3 count, 4 to 7 descriptor A, 8 to 11 B.
    const std::string whole = DefinitionFile({{1, "A", {"Life 3"}}, {1, "B", {"Life 4"}}});
    // Returns a copy of the file with one letter's case toggled: XOR with 0x20 flips an ASCII
    // letter between upper and lower case, at the first place the given text occurs, so
    // "ParticleSystemEd" becomes "particleSystemEd".
    const auto flipped = [&whole](const char* at)
    {
        std::string text = whole;
        text[text.find(at)] ^= 0x20;
        return text;
    };
    const struct
    {
        const char* file;
        std::string text;
        const char* line;
    } cases[] = {
        {"emptied.par", "", "ERROR: Particle set \"@app:fx/emptied.par\" refused: it is empty\n"},
        {"cut.par", whole.substr(0, whole.find("Life 4")),
         "ERROR: Particle set \"@app:fx/cut.par\" refused at line 9: it ends inside descriptor \"B\"\n"},
        {"header.par", flipped("ParticleSystemEd"),
         "ERROR: Particle set \"@app:fx/header.par\" refused at line 1: its first line is not a particle "
         "file's "
         "header\n"},
        {"second.par", flipped("Particle_Descriptor_Type 1\r\nParticle_Descriptor_Name B"),
         "ERROR: Particle set \"@app:fx/second.par\" refused at line 8: descriptor 2 of 2 does not begin "
         "with a "
         "Particle_Descriptor_Type line\n"},
    };
    for (const auto& c : cases)
    {
        mEnv.writeDiscFile(std::string("fx/") + c.file,
                           std::vector<unsigned char>(c.text.begin(), c.text.end()));
        // Each pass gets a fresh capture, which ends by scope at the end of that pass.
        cReportLines lines;
        EXPECT_FALSE(system.LoadAll(c.file, true)) << c.file;
        EXPECT_EQ(lines.take(), c.line);
        // A refused file must leave the particle set empty, with no descriptors counted and no
        // namespace linked.
        EXPECT_EQ(PARTICLE_SET.miNumPDs, 0) << c.file;
        EXPECT_EQ(PARTICLE_SET.mpFirstNamespace, nullptr) << c.file;
    }
    {
        cReportLines lines;
        EXPECT_FALSE(system.LoadAll("absent.par", true));
        EXPECT_EQ(lines.take(),
                  "ERROR: Particle set \"@app:fx/absent.par\" cannot be opened (not on the disc)\n");
    }
    {
        // A name too long for the library's path: refused before any file opens.
        cReportLines lines;
        // 400 characters exceed the library's path limit, so the load is refused with a message
        // quoting the name; rfind at position 0 tests only that the message starts with the given
        // prefix.
        EXPECT_FALSE(system.LoadAll(std::string(400, 'x').c_str(), true));
        EXPECT_EQ(lines.take().rfind("ERROR: Particle set refused: Particle-file path too long: 'xxx", 0),
                  0u);
    }
    mEnv.writeDiscFile("fx/whole.par", std::vector<unsigned char>(whole.begin(), whole.end()));
    cReportLines lines;
    EXPECT_TRUE(system.LoadAll("whole.par", true));
    EXPECT_EQ(lines.take(), "");
    // The namespace is the file name without its extension, so descriptor B is found under
    // "whole".
    EXPECT_NE(system.GetPD("whole", "B"), nullptr);
    system.CParticleInterface::Shutdown();
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, CameraBlendAndGround);
TEST_F(QuembraEffectSystem, CameraBlendAndGround)
{
    cFxMatrix4x4 m;
    m.setIdentity();
    // Columns (0, 1, 0), (-1, 0, 0), (0, 0, 1): a quarter turn about z.
    m.m[0] = 0.0f;
    m.m[1] = 1.0f;
    m.m[4] = -1.0f;
    m.m[5] = 0.0f;
    // The position's w of 9 is passed only to show that it is not kept: the camera position comes
    // back with w 0.
    mSystem.setCameraOrientationAndPosition(m, cFxVector4(1.0f, 2.0f, 3.0f, 9.0f));
    // Index 3 returns the very object that holds the current camera position.
    const SPSBaseVector& camera = mSystem.GetCameraPos(3);
    EXPECT_EQ(&camera, &mSystem.GetCurrentCameraPos());
    EXPECT_EQ(camera.x, 1.0f);
    EXPECT_EQ(camera.z, 3.0f);
    EXPECT_EQ(camera.w, 0.0f);
    const SPSBaseMatrix& o = mSystem.GetCurrentCameraOrientation();
    const SPSBaseMatrix& inv = mSystem.GetCurrentInverseCameraOrientation();
    EXPECT_EQ(o.m[0][1], 1.0f);
    EXPECT_EQ(o.m[1][0], -1.0f);
    // The orientation also carries the position, since its element [0][3] holds the camera's x of
    // 1.
    EXPECT_EQ(o.m[0][3], 1.0f);
    // The inverse is the transpose of the rotation, so the two off-diagonal entries swap signs.
    EXPECT_EQ(inv.m[0][1], -1.0f);
    EXPECT_EQ(inv.m[1][0], 1.0f);

    const std::pair<void (cQuembraEffectSystem::*)(), int> blends[] = {
        {&cQuembraEffectSystem::SetAdditive, 5},
        {&cQuembraEffectSystem::SetSubtractive, 11},
        {&cQuembraEffectSystem::SetModulate, 2},
    };
    for (const auto& [call, mode] : blends)
    {
        // Each blend call starts from additive, so the mode read back comes from that call alone:
        // 5 additive, 11 subtractive, 2 modulate.
        mSystem.SetAdditive();
        (mSystem.*call)();
        EXPECT_EQ(static_cast<int>(mSystem.GetBlendMode()), mode);
    }
    // Post-processing leaves the blend mode at the modulate value the loop ended with.
    mSystem.SetPostProcessedFX(7);
    EXPECT_EQ(static_cast<int>(mSystem.GetBlendMode()), 2);

    float height = 5.0f;
    unsigned int colour = 0;
    SPSBaseVector normal{};
    // For the point (10, 20) the check overwrites the height of 5 with 0, gives an upward normal
    // and sets the colour to 1.
    mSystem.GroundCheck(10.0f, 20.0f, &height, &normal, &colour, 3);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(normal.y, 1.0f);
    EXPECT_EQ(colour, 1u);
    // Null output pointers are accepted.
    mSystem.GroundCheck(0.0f, 0.0f, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(mSystem.GetWaterHeight(), 50.0f);
    // Collision gives the fixed value -999999 for the camera's position.
    EXPECT_EQ(mSystem.Collide(camera), -999999.0f);
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, AnUpwardDirectionTakesTheXAxisAsItsFirst);
TEST_F(QuembraEffectSystem, AnUpwardDirectionTakesTheXAxisAsItsFirst)
{
    ASSERT_TRUE(mSystem.Init(nullptr));
    CValidatedFoR handle;
    CParticleFoR* frame = new CParticleFoR;
    ASSERT_NE(frame, nullptr);
    // The validated handle points at a frame the test owns, and setFoRDirection writes that
    // frame's orientation through it.
    handle.Set(frame);
    mSystem.setFoRDirection(handle, cFxVector4(0.0f, 1.0f, 0.0f, 0.0f));
    const FTMatrix& o = frame->GetOrientation();
    // Columns r, u, d.
    EXPECT_EQ(o.m[0][0], 1.0f);
    EXPECT_EQ(o.m[1][0], 0.0f);
    EXPECT_EQ(o.m[2][0], 0.0f);
    EXPECT_EQ(o.m[0][1], 0.0f);
    EXPECT_EQ(o.m[1][1], 0.0f);
    EXPECT_EQ(o.m[2][1], -1.0f);
    EXPECT_EQ(o.m[1][2], 1.0f);
    // The handle is reset before the frame is deleted, so it never refers to freed memory.
    handle.Reset();
    delete frame;
    mSystem.CParticleInterface::Shutdown();
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, TexturesMeshesShadersAndPrimitives);
TEST_F(QuembraEffectSystem, TexturesMeshesShadersAndPrimitives)
{
    // The texture name drops the directory and everything from the first dot on, so
    // "dir\\spark.tga.bak" becomes "spark".
    CPSTexture* texture = mSystem.GetTexture("dir\\spark.tga.bak");
    EXPECT_STREQ(static_cast<cQuembraEffectTexture*>(texture)->GetName(), "spark");
    mSystem.ReleaseTexture(texture);
    // Releasing a null texture is accepted.
    mSystem.ReleaseTexture(nullptr);

    // Meshes drop the given directory and extension and load from the particle shapes folder, so
    // "x\\rock.ext" becomes "@app:data\\Shapes\\Particles\\rock".
    CPSMesh* mesh = mSystem.GetMesh("x\\rock.ext");
    EXPECT_EQ(std::string(static_cast<cQuembraEffectMesh*>(mesh)->GetLoadedPath().getCStr()),
              "@app:data\\Shapes\\Particles\\rock");
    EXPECT_EQ(mesh->GetName(), nullptr);
    EXPECT_EQ(mesh->GetRadius(), 1.0f);
    mSystem.ReleaseMesh(mesh);

    // Primitives of 10 and 5000 vertices report the same vertex count, lock state and locked
    // pointer, so both sizes hand out the same memory.
    auto* small = static_cast<cQuembraEffectPrimitive*>(mSystem.CreatePrimitive(10));
    auto* large = static_cast<cQuembraEffectPrimitive*>(mSystem.CreatePrimitive(5000));
    EXPECT_EQ(small->GetNumVerts(), large->GetNumVerts());
    EXPECT_EQ(small->IsLocked(), large->IsLocked());
    EXPECT_EQ(small->Lock(), large->Lock());
    mSystem.ReleasePrimitive(small);
    mSystem.ReleasePrimitive(large);

    // The shader keeps its name and reports the technique "[NONE]"; for "x" it gives parameter id
    // 0 and -1 from the semantic lookup.
    CPSShader* shader = mSystem.CreateShader("glow");
    EXPECT_STREQ(shader->GetName(), "glow");
    EXPECT_STREQ(shader->GetTechniqueName(), "[NONE]");
    EXPECT_EQ(shader->GetParamId("x"), 0);
    EXPECT_EQ(shader->GetParamIdBySemantic("x", 0), -1);
    mSystem.ReleasePrimitive(nullptr);
    delete shader;
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystemDeathTest, UnimplementedShaderOperationsStop);
TEST_F(QuembraEffectSystemDeathTest, UnimplementedShaderOperationsStop)
{
    CPSShader* shader = mSystem.CreateShader("glow");
    // Choosing a technique by id and looking one up by name both abort as unimplemented.
    EXPECT_DEATH(shader->SetTechnique(1u), "Not implemented yet");
    EXPECT_DEATH(shader->GetTechniqueId("x"), "Not implemented yet");
    delete shader;
}

ENGINE_TEST_STARTS_THREADS(QuembraEffectSystem, ABatchLargerThanTheSharedBufferDrawsWhole);
TEST_F(QuembraEffectSystem, ABatchLargerThanTheSharedBufferDrawsWhole)
{
    // Rendering needs the test display and the draw interface, which are started here and stopped
    // in reverse order at the end.
    startTestDisplay();
    cHcDrawInterface::mSingleInstance.init();
    CPSPrimitive* primitive = mSystem.CreatePrimitive(100);
    // Resizing grows the primitive from the 100 it was created with to 20000, and the staging area
    // must hold all of them for one lock to cover the batch.
    primitive->Resize(20000);
    SPSVertex* v = primitive->Lock();
    ASSERT_NE(v, nullptr);
    ASSERT_GE(mSystem.GetStagingCapacity(), 20000);
    for (int i = 0; i < 20000; ++i)
    {
        v[i] = SPSVertex{float(i), 0.0f, 0.0f, 0x44332211u, 0.0f, 1.0f};
    }
    primitive->Unlock();
    primitive->SetNumVerts(20000);
    primitive->Render(nullptr);
    const cHcPrimitiveSetDynamic& set = *mSystem.GetSharedSet();
    // After Render the shared set holds the whole batch of 20000 vertices, not a part cut down to
    // the shared buffer's size.
    EXPECT_EQ(set.mNumVertices, 20000u);
    const std::uint8_t* bytes = set.mData.mVertexData;
    const std::uint8_t* last = bytes + 19999 * sizeof(SPSVertex);
    // Red 0x11, green 0x22, blue 0x33, alpha 0x44 stored A, B, G, R.
    EXPECT_EQ(last[12], 0x44);
    // The colour word begins at byte 12, right after the x, y and z floats.
    EXPECT_EQ(last[15], 0x11);
    float x = 0.0f;
    std::memcpy(&x, last, sizeof x);
    // x was written as the index, so 19999 shows that the last vertex landed at its own offset.
    EXPECT_EQ(x, 19999.0f);
    mSystem.ReleasePrimitive(primitive);
    cHcDrawInterface::mSingleInstance.shutdown();
    stopTestDisplay();
}

} // namespace
