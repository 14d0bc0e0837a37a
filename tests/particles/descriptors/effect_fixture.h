#pragma once

// Effects for the behaviour tests: descriptors read from definition files
// (so the set owns them and shuts them down after their particles), a camera
// looking down +z from the origin, and helpers to make and step particles.

#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/format/definition_file_fixture.h"

#include "foundation/maths/random.h"

#include <string>
#include <vector>

class EffectTest : public DefinitionFiles
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(2, 64);
        ASSERT_TRUE(mPI.Init(&init));
        mPI.mCameras.push_back(SPSBaseVector(0.0f, 0.0f, 0.0f, 1.0f));
        FxSRand(1);
        CParticleDescriptor::sprite_offset_counter = 0;
        PARTICLE_MANAGER.mStep = 1.0f;
        PARTICLE_MANAGER.mbTick = 1;
    }

    // One sprite "S" of the given body lines in a file of its own.
    CPDSimpleSprite* Sprite(const std::vector<std::string>& body)
    {
        const std::string file = "sprite" + std::to_string(miFiles++) + ".par";
        if (!Load(file, {{1, "S", body}}))
        {
            ADD_FAILURE() << "sprite file did not load";
            return nullptr;
        }
        return Get<CPDSimpleSprite>(file.substr(0, file.size() - 4).c_str(), "S");
    }

    // A particle of pd with no parent, placed at pos.
    CParticle* Add(CParticleDescriptor* pd, const FTVector& pos = FTVector(0.0f, 0.0f, 10.0f, 1.0f))
    {
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, 0, nullptr, nullptr);
        if (p == nullptr)
        {
            ADD_FAILURE() << "no particle";
            return nullptr;
        }
        p->mPos = pos;
        return p;
    }

    int miFiles = 0;
};
