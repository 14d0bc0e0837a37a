// The frame-of-reference descriptor: a particle that owns a frame, starts a
// particle inside it, keeps it placed from its own position and its parent's
// frame, and starts a follow-up in the parent's frame once the frame is gone.

#include "particles/descriptors/geometry/frame_descriptor.h"

#include "particles/descriptors/spawnee.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

namespace
{
constexpr int kSpriteId = 1;
constexpr int kGroundAligned = 7;

// Set-up states kept in miCount.
constexpr std::int16_t kNotSetUp = 0;
constexpr std::int16_t kSetUp = 1;

// A particle life the manager never ages.
constexpr float kAgeless = -2.0f;

// The frame handle kept in the particle's data block, made on the first processed step and freed
// by DeleteData.
CValidatedFoR* handleOf(const CParticle* p)
{
    return static_cast<CValidatedFoR*>(p->mpData);
}

// A sprite child starts at the frame particle, turned like it, on the ground
// when it snaps; other children stay as the manager made them.
void startSprite(CParticle* child, const CParticle* p)
{
    // Only sprite children are placed. Any other descriptor, or none, leaves the child untouched.
    CParticleDescriptor* pd = child->mpDescriptor;
    if (pd == nullptr || pd->GetID() != kSpriteId)
    {
        return;
    }
    auto* sprite = static_cast<CPDSimpleSprite*>(pd);
    child->mPos = p->mPos;
    if (sprite->Axis_Aligned != kGroundAligned)
    {
        child->mOrientation = p->mOrientation;
    }
    SnapToGround(child, *sprite);
    sprite->OrientateSprite(child);
}
} // namespace

void CPDFoR::InitParticle(CParticle* p)
{
    p->mLife = kAgeless;
    p->miCount = kNotSetUp;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

void CPDFoR::placeAtCamera(CParticle* p) const
{
    // Does nothing without a parent frame or without either camera mode.
    CParticleFoR* parent = p->mpFoR;
    if (parent == nullptr || (!mbRelativeToCamera && !mbRelativeToCameraAlt))
    {
        return;
    }
    const CParticleInterface* pi = CParticleInterface::mPI;
    FTMatrix camera = pi->GetCurrentCameraOrientation();
    FTVector position = pi->GetCurrentCameraPos();
    const FTVector offset(Offset_X, Offset_Y, Offset_Z, 0.0f);
    // Mode 1 turns the offset by the camera into the frame direction and leaves the frame's
    // orientation alone. Mode 2 sets the orientation to the camera and uses the offset unturned.
    // Both move the frame to the camera position.
    if (mbRelativeToCamera)
    {
        parent->mDirection.SetMul(camera, offset);
    }
    else
    {
        parent->SetOrientation(camera);
        parent->mDirection = offset;
    }
    parent->SetPos(position);
}

bool CPDFoR::ProcessParticle(CParticle* p)
{
    CParticleFoR* parent = p->mpFoR;
    // The handle takes the parent frame's flags each step.
    if (parent != nullptr && handleOf(p) != nullptr)
    {
        handleOf(p)->SetFlags(parent->GetFlags());
    }
    if (Mover != nullptr)
    {
        Mover->ApplyToParticle(p, 1.0f);
    }
    // On the first step the handle is made and the Initial particle is created inside it. The
    // frame is placed and combined before that child's first step, so the child starts in a placed
    // frame.
    if (p->miCount == kNotSetUp)
    {
        p->miCount = kSetUp;
        auto* handle = new CValidatedFoR;
        if (handle == nullptr)
        {
            return false;
        }
        p->mpData = handle;
        CParticle* child = nullptr;
        if (CParticleDescriptor* initial = ResolveSpawnee(Initial))
        {
            child = PARTICLE_MANAGER.AddParticle(initial, handle, ZERO_FTVector, 0, SpawnForce(parent),
                                                 nullptr, p->mpLight);
            if (child != nullptr)
            {
                startSprite(child, p);
            }
        }
        placeAtCamera(p);
        CombineFoR(p, parent, handle);
        if (child != nullptr)
        {
            PARTICLE_MANAGER.ProcessNewParticleOnce(child);
        }
    }
    // Without a handle the step ends here.
    CValidatedFoR* handle = handleOf(p);
    if (handle == nullptr)
    {
        return true;
    }
    placeAtCamera(p);
    CombineFoR(p, parent, handle);
    if (parent != nullptr)
    {
        handle->SetUpdateTime(parent->GetUpdateTime());
    }
    // While Full() holds, the frame is kept and placed each step. Otherwise the Death particle is
    // made.
    if (handle->Full())
    {
        return false;
    }
    CParticleDescriptor* death = ResolveSpawnee(Death);
    if (death == nullptr)
    {
        return true;
    }
    CParticle* child = PARTICLE_MANAGER.AddParticle(death, SpawnForce(parent), p, p->mpLight);
    if (child == nullptr)
    {
        // The pool is full: the Death particle is tried again next step.
        return false;
    }
    startSprite(child, p);
    // Mode 1 puts the Death particle in the parent's frame, not the vanished one.
    TransmitFoR(child, parent, 1, 0.0f);
    return true;
}

bool CPDFoR::DeleteData(CParticle* p)
{
    // The handle is killed with delayed death before it is deleted. The data pointer is cleared so
    // handleOf yields null afterwards.
    if (CValidatedFoR* handle = handleOf(p))
    {
        handle->Kill(eFoRDeathDelayed);
        delete handle;
        p->mpData = nullptr;
    }
    return false;
}

unsigned int CPDFoR::PropagateRenderModesFromLeaves()
{
    const CWalkGuard guard(*this);
    // Modes are recomputed only when the guard is entered. Otherwise the stored value is returned
    // unchanged.
    if (guard.Entered())
    {
        muRenderModes = RenderModesOf(Initial) | RenderModesOf(Death) | RenderModesOf(Mover);
    }
    return muRenderModes;
}

// Fields.

std::span<const TFieldRow<CPDFoR>> CPDFoR::Rows()
{
    using R = TFieldRow<CPDFoR>;
    using T = CPDFoR;
    // Token-to-field table. Which_Relative_Cam has no field of its own and goes through ReadCustom
    // and WriteCustom.
    static constexpr R rows[] = {
        R::Reference(eTokInitial, &T::Initial), R::Reference(eTokDeath, &T::Death),
        R::Reference(eTokMover, &T::Mover),     R::Custom(eTokWhich_Relative_Cam),
        R::Float(eTokOffset_X, &T::Offset_X),   R::Float(eTokOffset_Y, &T::Offset_Y),
        R::Float(eTokOffset_Z, &T::Offset_Z),
    };
    return rows;
}

bool CPDFoR::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    if (token != eTokWhich_Relative_Cam)
    {
        return false;
    }
    // 1 sets the first mode, 2 the second. Any other value clears both and zeroes the offsets.
    mbRelativeToCamera = scratch.miInt == 1;
    mbRelativeToCameraAlt = scratch.miInt == 2;
    if (!mbRelativeToCamera && !mbRelativeToCameraAlt)
    {
        Offset_X = 0.0f;
        Offset_Y = 0.0f;
        Offset_Z = 0.0f;
    }
    return true;
}

void CPDFoR::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    // Writes 1, 2 or 0 from the two flags, so only those three values survive a read and write.
    archive.WriteToken(token, mbRelativeToCamera ? 1 : (mbRelativeToCameraAlt ? 2 : 0));
}

void CPDFoR::CollectLinks(SLinks& links)
{
    links.Add(Initial);
    links.Add(Death);
    links.Add(Mover);
}

void CPDFoR::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // Unlike the emitter, this descriptor takes the order itself as well as passing it to its
        // three links.
        Render_Order = order;
        ForceSortOrder(Initial, order);
        ForceSortOrder(Death, order);
        ForceSortOrder(Mover, order);
    }
}

void CPDFoR::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        muFlags2 |= kPDFlag2RenderInReflection;
        SetRenderInReflection(Initial);
        SetRenderInReflection(Death);
        SetRenderInReflection(Mover);
    }
}
