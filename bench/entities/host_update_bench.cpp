// One update of the host character in the middle of a spoken line
// (`BM_HostUpdateMidLine`): its table read, the breathing idle on channel 0
// with blinks on channel 2, the lip-sync started on a line of the speech
// data, the eyes turned and written back, and the skeleton posed and taken
// to the world. Beside it, in the same run, posing the same skeleton from
// one of its clips with the shape controller alone
// (`BM_PoseHostSkeletonAlone`). Both report microseconds per call; the
// target is the update within 3 times the pose alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/model_disc.h"
#include "entities/anims/host.h"
#include "entities/entity.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/animation.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"
#include "services/text/language.h"
#include "tools/asset/animation_writer.h"

extern "C"
{
#include "lauxlib.h"
}

namespace
{

// The host's rig, parents first.
struct sBenchBone
{
    const char* name;
    // This indexes kRig and is always lower than the bone's own index; the root uses -1. For
    // example, J_Lip_Lower_1 at 10 hangs from J_Jaw_1 at 8.
    int parent;
    // The translation of the bone from its parent.
    float x, y, z;
};
constexpr sBenchBone kRig[] = {
    {"Root", -1, 0.0f, 0.0f, 0.0f},           {"J_Spine_1", 0, 0.0f, 1.0f, 0.0f},
    {"J_Neck_1", 1, 0.0f, 0.6f, 0.0f},        {"J_Head_Facial_1", 2, 0.0f, 0.2f, 0.0f},
    {"J_Eyeball_Left_1", 3, 0.05f, 0.1f, 0.1f}, {"J_Eyeball_Right_1", 3, -0.05f, 0.1f, 0.1f},
    {"J_Eyelid_Left_1", 3, 0.05f, 0.12f, 0.1f}, {"J_Eyelid_Right_1", 3, -0.05f, 0.12f, 0.1f},
    {"J_Jaw_1", 3, 0.0f, -0.05f, 0.05f},      {"J_Lip_Upper_1", 3, 0.0f, -0.02f, 0.1f},
    {"J_Lip_Lower_1", 8, 0.0f, -0.02f, 0.05f}, {"J_Shadow_1", 0, 0.0f, 0.0f, 0.0f},
};
// 12 bones.
constexpr int kRigBones = static_cast<int>(sizeof kRig / sizeof kRig[0]);
// There are 17 names. Each becomes a clip file viseme_NAME and a key in the Lua phoneme map.
const char* const kVisemeNames[] = {"AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE",
                                    "ER", "L",  "W",  "M",  "CONS", "CH", "F", "X"};

// Both arguments are ignored, and every call builds the same 12-bone rig with new. benchUnloadRig
// deletes it.
cHcGeometry* benchLoadRig(const cFxString<char>&, cFxMemoryHeap&)
{
    auto* geometry = new cHcGeometry();
    geometry->setSourceLToPTransformCount(kRigBones);
    for (int i = 0; i < kRigBones; ++i)
    {
        geometry->setTransformName(i, cFxName<char>(kRig[i].name));
        geometry->mTransformDependencies[i] = kRig[i].parent;
        // Starting from identity leaves each bone's local-to-parent transform as a pure offset.
        geometry->mSourceLToPTransforms[i] = gIdentity;
        geometry->mSourceLToPTransforms[i].setTranslation(cFxVector4(kRig[i].x, kRig[i].y, kRig[i].z, 1.0f));
    }
    return geometry;
}

void benchUnloadRig(cHcGeometry* geometry, cFxMemoryHeap&)
{
    delete geometry;
}

// A clip over the bones from `first` to `last` of the rig, 30 keys a second,
// swaying by `amount`.
std::vector<uint8_t> benchClip(float duration, int first, int last, float amount)
{
    Asset::sAnimationDescription description;
    description.name = "bench";
    description.duration = duration;
    // At 30 keys a second plus the end key, a 2.0 s clip gets 61 keys and a 0.2 s clip gets 7.
    const int keys = static_cast<int>(duration * 30.0f) + 1;
    for (int b = first; b <= last; ++b)
    {
        Asset::sAnimationBoneDescription bone;
        bone.name = kRig[b].name;
        bone.rate = 30;
        for (int k = 0; k < keys; ++k)
        {
            // The bone index shifts the phase, so bones sway out of step. An amount of 0 gives
            // angle 0 on every key, which is the still bind pose.
            const float angle = amount * std::sin(0.2f * static_cast<float>(k) + 0.3f * static_cast<float>(b));
            bone.translations.push_back({kRig[b].x, kRig[b].y, kRig[b].z});
            Asset::sAnimationRotationKey r;
            // x and w take the sine and cosine of half the angle, the form of a unit quaternion
            // for a turn about one axis.
            r.x = std::sin(angle * 0.5f);
            r.w = std::cos(angle * 0.5f);
            bone.rotations.push_back(r);
        }
        description.bones.push_back(bone);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    Asset::writeAnimation(description, 0.6f, bytes, error);
    return bytes;
}

void benchWrite(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // If the file cannot be opened, nothing is written and the function just returns.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// One line "benchline" of 20 seconds, each key frame naming two phonemes.
std::vector<uint8_t> benchSpeech()
{
    // The line name comes first, with its terminating zero. The frame count follows in two bytes,
    // count % 255 then count / 255. For 600 that is 90 and 2, since 2 × 255 + 90 = 600.
    std::vector<uint8_t> bytes = {'b', 'e', 'n', 'c', 'h', 'l', 'i', 'n', 'e', 0};
    const int frames = 600;
    bytes.push_back(static_cast<uint8_t>(frames % 255));
    bytes.push_back(static_cast<uint8_t>(frames / 255));
    for (int k = 0; k < frames; ++k)
    {
        // Each frame writes a count of 2, then two index/value pairs. Frame 35, for example, names
        // indices 35 and 2.
        bytes.push_back(2);
        bytes.push_back(static_cast<uint8_t>(k % 40));
        bytes.push_back(200);
        bytes.push_back(static_cast<uint8_t>((k + 7) % 40));
        bytes.push_back(100);
    }
    return bytes;
}

std::string benchHostTable()
{
    // Each anim key maps to the clip file of the same name, and all of these are written by
    // sBenchHostWorld.
    std::string anims = "bindpose = 'bindpose', breathe = 'breathe', blink = 'blink', talk_Filler = 'talk_Filler', "
                        "talkA = 'talkA', idleA = 'idleA'";
    std::string phonemes = "g_phonemeToViseme = {";
    const char* const phonemeNames[] = {"AA", "AH", "h",  "AO", "AW", "OW", "OY", "UH", "UW", "EH",
                                        "AE", "IH", "AY", "EY", "IY", "y",  "ER", "r",  "l",  "w",
                                        "m",  "p",  "b",  "n",  "NG", "DH", "d",  "t",  "z",  "ZH",
                                        "s",  "k",  "g",  "TH", "CH", "j",  "SH", "f",  "v",  "x"};
    // Viseme v maps to phonemes v and v + 17. v = 0 gives { { 'AA' }, { 'AA', 'r' } }.
    for (int v = 0; v < 17; ++v)
    {
        anims += std::string(", ") + kVisemeNames[v] + " = 'viseme_" + kVisemeNames[v] + "'";
        phonemes += std::string("{ { '") + kVisemeNames[v] + "' }, { '" + phonemeNames[v] + "', '" +
                    phonemeNames[v + 17 < 40 ? v + 17 : 0] + "' } },";
    }
    phonemes += "}\n";
    // The phoneme map is prepended as a separate global ahead of g_level.
    return phonemes +
           "g_level = { host = { model = 'benchrig', loadTextureGroup = false, animPath = '@app:anims', "
           "writeToCppFrequency = 1, readFromCppFrequency = 1, currentMood = 'calm', "
           "enableProceduralAnimations = true, shadowJointName = 'J_Shadow_1', "
           "proceduralAnimation = { bones = { J_Eyeball_Left_1 = { rotation = { x = 0.1, y = 0.3, z = 0 } }, "
           "J_Eyeball_Right_1 = { rotation = { x = 0.1, y = 0.3, z = 0 } } } }, "
           "breathing = { baseFrequency = 6, randomVariance = 2 }, blinking = { baseFrequency = 4, "
           "randomVariance = 1 }, animLists = { idles = { { 'idleA', 1 } }, talks = { { 'talkA', 1 } }, "
           "moodBanks = { calm = { talk = 'talks', idle = 'idles' } } }, anims = { " +
           anims + " } } }\n";
}

// The disc, heaps, rig and clips, made once for the run.
struct sBenchHostWorld
{
    // The member initialisers, including mDisc, have run before this body, so mDisc.mRoot is
    // already usable. The heaps and the rig loader are registered before any entity loads.
    sBenchHostWorld()
    {
        cShapeAnimationController::staticInit();
        mHeap.init("BenchHost", 1 << 28);
        mLuaHeap.init("BenchHostLua", 1 << 28);
        Mem::luaSmallAllocs = Mem::luaLargeAllocs = &mLuaHeap;
        Mem::animations = &mHeap;
        RefCount::gRefCount.mGeoms = &mGeoms;
        // Every clip goes into the disc's anims folder before the host's loadAssets runs.
        const std::string anims = mDisc.mRoot + "/anims/";
        benchWrite(anims + "bindpose.ban", benchClip(1.0f, 0, kRigBones - 1, 0.0f));
        benchWrite(anims + "breathe.ban", benchClip(2.0f, 0, kRigBones - 1, 0.1f));
        benchWrite(anims + "talkA.ban", benchClip(1.5f, 0, kRigBones - 1, 0.3f));
        benchWrite(anims + "talk_Filler.ban", benchClip(1.0f, 0, kRigBones - 1, 0.2f));
        benchWrite(anims + "idleA.ban", benchClip(2.0f, 0, kRigBones - 1, 0.25f));
        // The blink clip covers only bones 6 and 7, the eyelids. The viseme clips cover bones 8 to
        // 10: jaw, upper lip and lower lip.
        benchWrite(anims + "blink.ban", benchClip(0.2f, 6, 7, 0.5f));
        for (const char* viseme : kVisemeNames)
            benchWrite(anims + "viseme_" + viseme + ".ban", benchClip(0.1f, 8, 10, 0.2f));
        // The audio folder must match the lipsync/bench directory that the speech data is written
        // to.
        Language::getLanguageRecord().mAudioFolder = "bench";
        benchWrite(mDisc.mRoot + "/lipsync/bench/speech.bin", benchSpeech());
        // This is the same clip as breathe, kept in memory so the pose benchmark can load it
        // without the disc.
        mReferenceClip = benchClip(2.0f, 0, kRigBones - 1, 0.1f);
    }

    sBenchModelDisc mDisc{"host_update_bench"};
    cFxMemoryHeapPassThru mHeap;
    cFxMemoryHeapPassThru mLuaHeap;
    // This is assigned to gRefCount in the constructor, so the rig that host loads comes from
    // benchLoadRig.
    RefCount::tGeomArray mGeoms{benchLoadRig, benchUnloadRig};
    std::vector<uint8_t> mReferenceClip;
};

sBenchHostWorld& benchHostWorld()
{
    // The function-local static builds the disc, heaps and clips once, shared by both benchmarks.
    static sBenchHostWorld world;
    return world;
}

void BM_HostUpdateMidLine(benchmark::State& state)
{
    sBenchHostWorld& world = benchHostWorld();
    Entity::cEntityMngr manager;
    Script::cScript script("bench host");
    // The tables must exist before create reads g_level/host.
    luaL_dostring(script.getLuaState(), benchHostTable().c_str());
    {
        Entity::iEntityOwner owner(manager, 4, "g_level");
        auto* host = Entity::iEntity::create<Entity::cMvHost>(nullptr, owner, Entity::cMvHost::Type,
                                                              cFxString<char16_t>(u"g_level/host"), script);
        // Asset loading and the first update run before timing. The line can then start on a host
        // that has been updated once.
        host->loadAssets(world.mHeap);
        host->update(0.0f, 1.0f / 60.0f);
        // The name matches the one written at the start of benchSpeech.
        host->getLipsync().startLipsync(cFxString<char>("benchline"));
        float time = 0.0f;
        for (auto _ : state)
        {
            // Time advances one 60 Hz frame per iteration, matching the step passed to update.
            time += 1.0f / 60.0f;
            benchmark::DoNotOptimize(host->update(time, 1.0f / 60.0f));
            // Mid-line throughout: the line starts again before it ends.
            if (!host->getLipsync().isActive())
                host->getLipsync().startLipsync(cFxString<char>("benchline"));
        }
        // 1 when the speech data was found and the line plays.
        state.counters["lineActive"] = host->getLipsync().isActive() ? 1.0 : 0.0;
        // Assets are unloaded before the entity is destroyed.
        host->unloadAssets();
        host->destroy();
    }
}
BENCHMARK(BM_HostUpdateMidLine)->Unit(benchmark::kMicrosecond);

void BM_PoseHostSkeletonAlone(benchmark::State& state)
{
    sBenchHostWorld& world = benchHostWorld();
    // The loader is called directly, not through mGeoms, so this rig is not shared with host.
    cHcGeometry* geometry = benchLoadRig(cFxString<char>("benchrig"), world.mHeap);
    // The clip bytes are copied into heap memory, and that image is what cAnimation::load receives
    // along with the same heap.
    auto* image = static_cast<unsigned char*>(world.mHeap.alloc(static_cast<int>(world.mReferenceClip.size())));
    std::memcpy(image, world.mReferenceClip.data(), world.mReferenceClip.size());
    cAnimation* clip = cAnimation::load(image, static_cast<unsigned int>(world.mReferenceClip.size()), &world.mHeap);
    {
        cShapeAnimationController controller;
        controller.initialise(1, geometry);
        controller.addAnimation(clip);
        sMatrix4x4 root = gIdentity;
        float time = 0.0f;
        for (auto _ : state)
        {
            time += 1.0f / 60.0f;
            // This wraps time into the clip's 2 s. For example, 2.0167 becomes 0.0167.
            if (time > 2.0f)
                time -= 2.0f;
            controller.setAtTime(0, time, 0, false);
            controller.calculateWorldTransforms(&root, true);
            benchmark::DoNotOptimize(controller.getFinalTransforms()[kRigBones].m[12]);
        }
    }
    // The clip is released first, then the rig, the reverse of the order they were made.
    cAnimation::unload(clip);
    benchUnloadRig(geometry, world.mHeap);
}
BENCHMARK(BM_PoseHostSkeletonAlone)->Unit(benchmark::kMicrosecond);

} // namespace
