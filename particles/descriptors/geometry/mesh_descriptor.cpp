// Mesh particles: platform meshes thrown by an effect, spinning, falling and
// optionally coming to rest where they first hit the world.

#include "particles/descriptors/geometry/mesh_descriptor.h"

#include "particles/descriptors/geometry/frame_placement.h"
#include "particles/descriptors/geometry/order_fields.h"
#include "particles/descriptors/spawnee.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include <cstring>

namespace
{
// Bit of miAuxCount: the particle has landed and no longer moves.
constexpr std::int16_t kAtRest = 1;

// A mesh is drawn while 102400 * its squared radius / its squared distance is
// at least this (within about 226 radii).
constexpr float kScreenSizeScale = 102400.0f;
constexpr float kSmallestDrawn = 2.0f;
// Stands in for a zero squared distance so the size test never divides by zero.
constexpr float kZeroDistanceSq = 0.001f;

// Scaled by the manager's speed: at speed 1 the fall speed grows 0.25 per step.
constexpr float kGravityPerStep = 0.25f;
constexpr std::uint8_t kMeshGrey = 128;

// v in the frame's own axes: the transpose of its orientation times v.
FTVector intoFrame(const FTMatrix& m, const FTVector& v)
{
    // Dots v with m's columns. For a pure rotation this undoes turning a point into world space by
    // m.
    FTVector out = v;
    out.x = m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z;
    out.y = m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z;
    out.z = m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z;
    return out;
}
} // namespace

CPDMesh::~CPDMesh()
{
    // Released only while the platform interface still exists.
    if (mpMesh != nullptr && CParticleInterface::mPI != nullptr)
    {
        CParticleInterface::mPI->ReleaseMesh(mpMesh);
    }
}

void CPDMesh::InitParticle(CParticle* p)
{
    p->mLife = static_cast<float>(Life);
    FTVector& spin = p->mRenderDetails.mSpin;
    // Each axis spins by its own FRAND term of Angular_Momentum.
    spin.y = FRAND(Angular_Momentum);
    spin.z = FRAND(Angular_Momentum);
    spin.x = FRAND(Angular_Momentum);
    spin.w = 0.0f;
    p->miCount = 0;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
    if (mpMesh != nullptr)
    {
        // The scale is the mesh radius, so screen-size culling and the collision radius follow the
        // mesh's size.
        p->mScale = mpMesh->GetRadius();
        p->mRenderScale = p->mScale;
    }
    p->mRenderDetails.mMeshColour = FTColour{kMeshGrey, kMeshGrey, kMeshGrey, 255};
}

bool CPDMesh::ProcessParticle(CParticle* p)
{
    // A landed mesh neither spins, falls nor collides again.
    if (p->miAuxCount & kAtRest)
    {
        return false;
    }
    if (PARTICLE_MANAGER.IsFirstFrame())
    {
        const FTVector& spin = p->mRenderDetails.mSpin;
        FTMatrix turn = FTMatrix::Identity;
        turn.MakeRotationF(spin.x, spin.z, spin.y);
        MatrixMultiply(p->mOrientation, p->mOrientation, turn);
    }
    if (Gravity)
    {
        p->mVelocity.y -= kGravityPerStep * PARTICLE_MANAGER.GetCurrentSpeed();
    }
    if (!Bounce)
    {
        return false;
    }
    CParticleFoR* frame = p->mpFoR;
    // Collision is tested in world space: turned by the frame when it has an orientation, then
    // moved by its position.
    FTVector world = p->mPos;
    if (frame != nullptr)
    {
        if (frame->mbOrientationSet)
        {
            world.SetMul(frame->mOrientation, p->mPos);
        }
        world += frame->mPos;
    }
    FTVector landed;
    // Radius is a tenth of the scale. On a hit the landing point is taken back into the frame's
    // space by the reverse of those steps.
    if (!PARTICLE_MANAGER.CollideMesh(world, p->mScale / 10.0f, landed))
    {
        return false;
    }
    if (frame != nullptr)
    {
        landed -= frame->mPos;
        if (frame->mbOrientationSet)
        {
            landed = intoFrame(frame->mOrientation, landed);
        }
    }
    p->mPos = landed;
    p->mVelocity = ZERO_FTVector;
    p->miAuxCount = static_cast<std::int16_t>(p->miAuxCount | kAtRest);

    CParticleDescriptor* impact = ResolveSpawnee(Impact_Spawnee);
    // The Impact child starts at the landing point, in the frame chosen by Transmit_FoR.
    CParticle* child = PARTICLE_MANAGER.AddParticle(impact, SpawnForce(frame), p, p->mpLight);
    if (child == nullptr)
    {
        return false;
    }
    child->mPos = p->mPos;
    TransmitFoR(child, frame, Transmit_FoR, 0.0f);
    PARTICLE_MANAGER.ProcessNewParticleOnce(child);
    // A child that died in its first step went back to the pool.
    if (PARTICLE_MANAGER.IsLive(child))
    {
        impact->CheckNeedsToExistAtAll(child);
    }
    return false;
}

void CPDMesh::RenderParticle(CParticle* p)
{
    // A mesh set on the particle wins over the descriptor's mesh.
    CPSMesh* mesh = p->mpMesh != nullptr ? p->mpMesh : mpMesh;
    if (mesh == nullptr)
    {
        return;
    }
    const CParticleFoR* frame = p->mpFoR;
    FTVector world = p->mPos;
    if (frame != nullptr)
    {
        // Culling adds only the frame position, not its rotation.
        world += frame->mPos;
    }
    FTVector away;
    away.SetSub(CParticleInterface::mPI->GetCurrentCameraPos(), world);
    float distanceSq = away.MagnitudeSq();
    if (distanceSq == 0.0f)
    {
        distanceSq = kZeroDistanceSq;
    }
    // Example: scale 1, render scale 1, 200 units away gives 102400 / 40000 = 2.56, so the mesh is
    // drawn. At 250 units it gives 1.64 and is skipped.
    if (kScreenSizeScale * p->mScale * p->mRenderScale / distanceSq < kSmallestDrawn)
    {
        return;
    }
    FTVector position = p->mPos;
    FTMatrix orientation = p->mOrientation;
    // Moves the mesh so its turned centre sits at the particle.
    if (Auto_Centre)
    {
        FTVector centre;
        centre.SetMul(orientation, mesh->GetCentre());
        position -= centre;
    }
    PlaceForDrawing(frame, position, orientation);
    mesh->Render(SPSBaseVector(position), SPSBaseMatrix(orientation), p);
}

// Fields.

std::span<const TFieldRow<CPDMesh>> CPDMesh::Rows()
{
    using R = TFieldRow<CPDMesh>;
    using T = CPDMesh;
    // Mesh and Sorted are custom: ReadCustom and WriteCustom handle them, and Render_Order also
    // sets the render mode there.
    static constexpr R rows[] = {
        R::Custom(eTokMesh),
        R::Int(eTokGravity, &T::Gravity),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokBounce, &T::Bounce),
        R::Float(eTokAngular_Momentum, &T::Angular_Momentum),
        R::Reference(eTokImpact_Spawnee, &T::Impact_Spawnee),
        R::Int(eTokTransmit_FoR, &T::Transmit_FoR),
        R::Int(eTokAuto_Centre, &T::Auto_Centre),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
    };
    return rows;
}

bool CPDMesh::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    if (token != eTokMesh)
    {
        return ReadOrderToken(*this, token, scratch);
    }
    // Only the text after the last backslash names the mesh. Without a backslash the whole text is
    // used.
    const char* name = std::strrchr(scratch.mText, '\\');
    mpMesh = CParticleInterface::mPI->GetMesh(name != nullptr ? name + 1 : scratch.mText);
    return true;
}

void CPDMesh::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    // Writes Sorted, or the mesh name when one is set. For any other token nothing is written.
    if (!WriteSortedToken(*this, archive, token) && token == eTokMesh && mpMesh != nullptr &&
        mpMesh->GetName() != nullptr)
    {
        archive.WriteToken(token, mpMesh->GetName());
    }
}
