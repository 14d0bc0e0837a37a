// Posing a 60-bone skeleton from a version 0.6 animation of 30 keys a
// second, as an animated model does each frame: the shape animation
// controller's setAtTime and calculateWorldTransforms
// (`BM_PoseOneAnimation`), and a blend of two animations
// (`BM_PoseTwoAnimationBlend`). Beside them, in the same run, a plain loop
// that builds the 60 matrices from already decoded quaternions and
// translations and multiplies them down the same hierarchy
// (`BM_PlainLoopBuildAndMultiply`). All report bones per second; the
// target is 5 million for one animation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/maths/matrix4x4.h"
#include "foundation/maths/quaternion.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/text/name.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/animation.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/geometry/geometry.h"
#include "tools/asset/animation_writer.h"

namespace
{

constexpr int kBones = 60;
constexpr int kKeys = 31;

// Transform i hangs below (i − 1) / 2: a tree six levels deep.
int parentOf(int i)
{
    return i == 0 ? -1 : (i - 1) / 2;
}

Asset::sAnimationRotationKey rotationKey(int bone, int key, float phase)
{
    const float angle = 0.05f * static_cast<float>(key) + 0.1f * static_cast<float>(bone) + phase;
    const float x = std::sin(angle) * 0.3f;
    const float y = std::cos(angle) * 0.2f;
    const float z = std::sin(angle * 0.5f) * 0.1f;
    Asset::sAnimationRotationKey r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.w = std::sqrt(1.0f - x * x - y * y - z * z);
    return r;
}

std::vector<uint8_t> clipBytes(float phase)
{
    Asset::sAnimationDescription description;
    description.name = "bench";
    description.duration = static_cast<float>(kKeys - 1) / 30.0f;
    for (int b = 0; b < kBones; ++b)
    {
        Asset::sAnimationBoneDescription bone;
        bone.name = "bone" + std::to_string(b);
        bone.rate = 30;
        for (int k = 0; k < kKeys; ++k)
        {
            bone.translations.push_back({static_cast<float>(k) * 0.01f, 1.0f + phase, static_cast<float>(b) * 0.1f});
            bone.rotations.push_back(rotationKey(b, k, phase));
        }
        description.bones.push_back(bone);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    Asset::writeAnimation(description, 0.6f, bytes, error);
    return bytes;
}

// A model of 60 named transforms and the two clips, bound to a controller.
struct sScene
{
    sScene()
    {
        cShapeAnimationController::staticInit();
        mGeometry = new cHcGeometry;
        mGeometry->setSourceLToPTransformCount(kBones);
        for (int i = 0; i < kBones; ++i)
        {
            mGeometry->setTransformName(i, cFxName<char>(("bone" + std::to_string(i)).c_str()));
            mGeometry->mTransformDependencies[i] = parentOf(i);
            mGeometry->mSourceLToPTransforms[i] = gIdentity;
        }
        mController.initialise(2, mGeometry);
        for (float phase : {0.0f, 0.5f})
        {
            const std::vector<uint8_t> bytes = clipBytes(phase);
            // The clips live in the main heap, as the controller does.
            cFxMemoryHeap* heap = gHcMainMemory;
            auto* image = static_cast<unsigned char*>(heap->alloc(static_cast<int>(bytes.size())));
            std::memcpy(image, bytes.data(), bytes.size());
            cAnimation* clip = cAnimation::load(image, static_cast<unsigned int>(bytes.size()), heap);
            mClips.push_back(clip);
            mController.addAnimation(clip);
        }
        mRoot = gIdentity;
    }
    ~sScene()
    {
        for (cAnimation* clip : mClips)
            cAnimation::unload(clip);
        delete mGeometry;
    }

    cHcGeometry* mGeometry = nullptr;
    cShapeAnimationController mController;
    std::vector<cAnimation*> mClips;
    sMatrix4x4 mRoot;
};

float nextTime(float time)
{
    time += 1.0f / 60.0f;
    return time > 1.0f ? time - 1.0f : time;
}

void BM_PoseOneAnimation(benchmark::State& state)
{
    sScene scene;
    float time = 0.0f;
    for (auto _ : state)
    {
        scene.mController.setAtTime(0, time, 0, false);
        scene.mController.calculateWorldTransforms(&scene.mRoot, false);
        benchmark::DoNotOptimize(scene.mController.getFinalTransforms()[kBones].m[12]);
        time = nextTime(time);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_PoseOneAnimation);

void BM_PoseTwoAnimationBlend(benchmark::State& state)
{
    sScene scene;
    const unsigned int slots[2] = {0, 1};
    const float weights[2] = {0.4f, 1.0f};
    float times[2] = {0.0f, 0.3f};
    for (auto _ : state)
    {
        scene.mController.setAtTimeBlendWithNMatching(2, slots, times, weights, false);
        scene.mController.calculateWorldTransforms(&scene.mRoot, false);
        benchmark::DoNotOptimize(scene.mController.getFinalTransforms()[kBones].m[12]);
        times[0] = nextTime(times[0]);
        times[1] = nextTime(times[1]);
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_PoseTwoAnimationBlend);

// The reference: the quaternions and translations already decoded, each
// matrix built and multiplied onto its parent's.
void BM_PlainLoopBuildAndMultiply(benchmark::State& state)
{
    std::vector<cFxQuaternion> rotations(kBones);
    std::vector<cFxVector4> translations(kBones);
    for (int b = 0; b < kBones; ++b)
    {
        const Asset::sAnimationRotationKey r = rotationKey(b, 7, 0.0f);
        rotations[b].x = r.x;
        rotations[b].y = r.y;
        rotations[b].z = r.z;
        rotations[b].w = r.w;
        translations[b] = cFxVector4(0.07f, 1.0f, static_cast<float>(b) * 0.1f, 1.0f);
    }
    std::vector<cFxMatrix4x4> world(kBones + 1, gIdentity);
    for (auto _ : state)
    {
        for (int i = 0; i < kBones; ++i)
        {
            const cFxQuaternion& q = rotations[i];
            const cFxVector4& t = translations[i];
            cFxMatrix4x4 local;
            float* m = local.m;
            m[0] = 1 - 2 * (q.y * q.y + q.z * q.z);
            m[1] = 2 * (q.x * q.y - q.z * q.w);
            m[2] = 2 * (q.z * q.x + q.y * q.w);
            m[3] = 0;
            m[4] = 2 * (q.x * q.y + q.z * q.w);
            m[5] = 1 - 2 * (q.z * q.z + q.x * q.x);
            m[6] = 2 * (q.y * q.z - q.x * q.w);
            m[7] = 0;
            m[8] = 2 * (q.z * q.x - q.y * q.w);
            m[9] = 2 * (q.y * q.z + q.x * q.w);
            m[10] = 1 - 2 * (q.x * q.x + q.y * q.y);
            m[11] = 0;
            m[12] = t.x;
            m[13] = t.y;
            m[14] = t.z;
            m[15] = 1;
            world[i + 1] = hcMultiply(local, world[parentOf(i) + 1]);
        }
        benchmark::DoNotOptimize(world[kBones].m[12]);
        rotations[0].x += 1e-7f;
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_PlainLoopBuildAndMultiply);

} // namespace
