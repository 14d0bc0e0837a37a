// Pompoms: a row of never-ageing particles strung along one axis, made on the
// pompom particle's first step.

#include "particles/descriptors/geometry/pompom_descriptor.h"

#include "particles/descriptors/spawnee.h"
#include "particles/runtime/particle_manager.h"

namespace
{
// The life given to the pompom particle and to every child it makes; ProcessParticle writes it
// again on the making step.
constexpr float kAgeless = -2.0f;
// Starting value of mBirthTime; ProcessParticle takes any negative count to mean the children are
// not yet made.
constexpr float kChildrenNotMade = -1.0f;

// Axis 0 gives x, 1 gives y, and any other value, negatives included, gives z; w is 0 so the
// result scales as a direction.
FTVector unitAxis(int axis)
{
    switch (axis)
    {
    case 0:
        return FTVector(1.0f, 0.0f, 0.0f, 0.0f);
    case 1:
        return FTVector(0.0f, 1.0f, 0.0f, 0.0f);
    default:
        return FTVector(0.0f, 0.0f, 1.0f, 0.0f);
    }
}
} // namespace

void CPDPomPom::InitParticle(CParticle* p)
{
    p->mLife = kAgeless;
    p->mBirthTime = kChildrenNotMade;
}

// Returns true to ask for removal in two cases: at once when no spawn descriptor is set, and later
// only when the count in mBirthTime is exactly 0. A positive count keeps the particle alive, and a
// negative one runs the making step below, which always returns false.
bool CPDPomPom::ProcessParticle(CParticle* p)
{
    if (pom_pom_spawn_pd == nullptr)
    {
        return true;
    }
    // A reference, so every write below changes the particle's own mBirthTime.
    float& liveChildren = p->mBirthTime;
    if (liveChildren > 0.0f)
    {
        return false;
    }
    if (liveChildren == 0.0f)
    {
        return true;
    }
    p->mLife = kAgeless;
    // The count is 0 before any add; if every AddParticle fails it stays 0 and the next step
    // returns true instead of trying again.
    liveChildren = 0.0f;
    const int n = pom_pom_num_particles;
    FTVector q = p->mPos;
    // One child sits at the start: the row has no length to divide.
    FTVector step = ZERO_FTVector;
    if (n > 1)
    {
        // The length is sampled at -2, the life just written. Spacing is length / (n - 1), so the
        // first child sits at mPos and the last at the full length along the axis: n = 6 and
        // length 5 give step 1 and children at 0 to 5.
        step.SetMul(unitAxis(pom_pom_axis), pom_pom_len.GetVal(p->mLife, p) / static_cast<float>(n - 1));
    }
    const int force = SpawnForce(p->mpFoR);
    CParticleDescriptor* spawnee = n > 0 ? ResolveSpawnee(pom_pom_spawn_pd) : nullptr;
    // More children than the pool holds could never exist; a count from the
    // file must not spin the step for ever.
    const auto pool = static_cast<long long>(CParticleInterface::mPI->GetMaxParticlePages()) *
                      CParticleInterface::mPI->GetParticlePageSize();
    // attempts is the smaller of n and the pool size; an n of 0 or below runs no loop.
    const int attempts = n < pool ? n : static_cast<int>(pool);
    for (int i = 0; i < attempts; ++i)
    {
        CParticle* child = PARTICLE_MANAGER.AddParticle(spawnee, force, p, p->mpLight);
        if (child == nullptr)
        {
            // A failed add neither counts nor moves q, so the next child that is made takes this
            // position, while fraction below still uses i.
            continue;
        }
        liveChildren += 1.0f;
        child->mPos.Set(q.x, q.y, q.z);
        q += step;
        // The fraction is i / n, not i / (n - 1): n = 4 gives 0, 0.25, 0.5 and 0.75, never 1.
        const float fraction = static_cast<float>(i) / static_cast<float>(n);
        child->mPomPomColourPos = fraction;
        child->mpPomPomSource = p;
        const float r = pom_pom_radius.GetVal(fraction, p);
        // The radius curve, read at the child's fraction, multiplies both of the child's scales.
        child->mScale *= r;
        child->mRenderScale *= r;
        child->mpFoR = p->mpFoR;
        child->mLife = kAgeless;
    }
    return false;
}

// Fields.

std::span<const TFieldRow<CPDPomPom>> CPDPomPom::Rows()
{
    using R = TFieldRow<CPDPomPom>;
    using T = CPDPomPom;
    static constexpr R rows[] = {
        R::Number(eTokpom_pom_len, &T::pom_pom_len),
        R::Number(eTokpom_pom_radius, &T::pom_pom_radius),
        R::Int(eTokpom_pom_num_particles, &T::pom_pom_num_particles),
        R::Int(eTokpom_pom_axis, &T::pom_pom_axis),
        R::Int(eTokpom_pom_life, &T::pom_pom_life),
        R::Reference(eTokpom_pom_colour_range, &T::pom_pom_colour_range),
        R::Reference(eTokpom_pom_spawn_pd, &T::pom_pom_spawn_pd),
    };
    return rows;
}

// Adds the four descriptor and number links; the int fields have none.
void CPDPomPom::CollectLinks(SLinks& links)
{
    links.Add(pom_pom_radius);
    links.Add(pom_pom_colour_range);
    links.Add(pom_pom_spawn_pd);
    links.Add(pom_pom_len);
}

void CPDPomPom::DeleteReferences(CParticleDescriptor* d)
{
    const CWalkGuard guard(*this);
    // When the guard is not entered, neither this descriptor nor its spawn descriptor is walked.
    if (!guard.Entered())
    {
        return;
    }
    TLinkedDescriptor<CPDPomPom>::DeleteReferences(d);
    if (pom_pom_spawn_pd != nullptr)
    {
        pom_pom_spawn_pd->DeleteReferences(d);
    }
}
