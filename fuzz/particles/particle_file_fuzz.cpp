// particle_file_fuzz: arbitrary bytes read as a particle definition file
// through the tests' platform double, which records warnings instead of
// stopping. Whatever loads is walked: every link of every descriptor, the
// sort order, reflection and render-mode walks (which must end on any graph),
// a write of every body. Then every loaded descriptor is started as an effect
// (every other one in a frame of its own) and the world runs 16 frames of
// Process and Render into the double's recording primitives, the drawing
// path alternating between the batches and the depth-sorted lists.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "particles/format/particle_set.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_descriptor.h"
#include "tests/particles/particle_test_interface.h"
#include "tools/particles/particle_file_writer.h"

namespace
{
constexpr int kFrames = 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CTestParticleInterface pi;
    const SPSInit init = TestParticleInit(2, 64);
    if (!pi.Init(&init))
    {
        return 0;
    }
    pi.mbKeepDraws = false;
    pi.mCameras.push_back(SPSBaseVector(0.0f, 0.0f, 0.0f, 1.0f));
    pi.mFiles["ParticleSets\\fuzz.par"] = std::string(reinterpret_cast<const char*>(data), size);
    pi.LoadAll("fuzz.par", true);
    std::vector<CParticleDescriptor*> all;
    for (CParticleDescriptor* pd = PARTICLE_SET.mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
    {
        all.push_back(pd);
        float weight = 0.0f;
        for (int k = 0; pd->GetLink(k, weight) != nullptr; ++k)
        {
        }
        pd->PropagateRenderModesFromLeaves();
        pd->forceSortOrderRecursive(1);
        pd->setRenderInReflectionRecursive();
    }
    WriteParticleFile(all);

    {
        // Destroyed before the interface shuts the library down.
        std::deque<CValidatedFoR> handles;
        for (std::size_t i = 0; i < all.size(); ++i)
        {
            const SPSBaseVector at(static_cast<float>(i), 0.0f, 10.0f, 1.0f);
            CValidatedFoR* handle = i % 2 == 0 ? &handles.emplace_back() : nullptr;
            pi.AddParticle(all[i], handle, at, true, i % 4 == 0, nullptr);
        }
        for (int frame = 0; frame < kFrames; ++frame)
        {
            pi.mClock = static_cast<float>(frame);
            float x = 0.0f;
            for (CValidatedFoR& handle : handles)
            {
                SPSBaseVector at(x, static_cast<float>(frame), 10.0f, 0.0f);
                handle.SetPos(at);
                handle.SetUpdateTime(pi.mClock);
                x += 1.0f;
            }
            pi.Process(1.0f, 1.0f / 60.0f);
            pi.DoInterpolation();
            pi.mbSortedRendering = frame % 2 == 1;
            pi.Render();
        }
    }
    return 0;
}
