#pragma once

#include "particles/runtime/particle_descriptor.h"

// The simple sprite, for now with only the fields the particle world's step
// reads; its reading, update and drawing come with the descriptor types.
class CPDSimpleSprite : public CParticleDescriptor
{
public:
    int GetID() const override { return 1; }
    const char* GetTypeName() override { return "Simple Sprite"; }
    const char* GetShortName() override { return "SPR"; }
    void InitParticle(CParticle*) override {}
    void RenderParticle(CParticle*) override {}

    // Turns a newly placed particle to face its way; nothing yet.
    void OrientateSprite(CParticle*) {}

    // Life in steps; the step varies each particle's life by up to Life_Pct
    // steps either way.
    int Life = 100;
    float Life_Pct = 0.0f;
};
