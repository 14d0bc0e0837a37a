// particle_file_fuzz: arbitrary bytes read as a particle definition file
// through the tests' platform double, which records warnings instead of
// stopping. Whatever loads is walked: every link of every descriptor, the
// sort order, reflection and render-mode walks (which must end on any graph),
// a write of every body, and the set is cleared.
#include <cstddef>
#include <cstdint>
#include <string>

#include "particles/format/particle_set.h"
#include "particles/runtime/particle_descriptor.h"
#include "tests/particles/particle_test_interface.h"
#include "tools/particles/particle_file_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CTestParticleInterface pi;
    const SPSInit init = TestParticleInit(1, 8);
    if (!pi.Init(&init))
    {
        return 0;
    }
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
    return 0;
}
