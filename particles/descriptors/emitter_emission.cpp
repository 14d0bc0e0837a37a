// An emitter particle's work each tick: how many children, and each child's
// place, orientation, ground, light, velocity, life and frame of reference.

#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/spawnee.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include "foundation/maths/random.h"

#include <cmath>

namespace
{
// Descriptor type IDs compared with GetID(). 2 is what CPDEmitter::GetID returns. kGroundAligned
// is the Axis_Aligned value for which a sprite child keeps its own orientation.
constexpr int kSpriteId = 1;
constexpr int kEmitterId = 2;
constexpr int kMoverId = 9;
constexpr int kGroundAligned = 7;

// The level of detail is measured every this many ticks.
constexpr int kDetailPeriod = 20;
// Full rate up to this camera distance, a fifth of it from the far one on.
constexpr float kDetailNear = 300.0f;
constexpr float kDetailFar = 1500.0f;
// Scale is 1 - 0.8 * RangeTransition(distance, near, far). A transition of 1 gives 0.2, a
// transition of 0.5 gives 0.6, and 0 gives full rate.
constexpr float kDetailDrop = 0.8f;

// Lighting_How: children take their parent's sample.
constexpr int kLightFromParent = 1;
// Lighting_How: each child takes the probe of its own place.
constexpr int kLightOwnSample = 2;

// True only for a mover descriptor with Pos_Active set. Only then are children offset by the
// emitter's own position after being turned.
bool movesWithEmitter(const CParticleDescriptor* mover)
{
    return mover != nullptr && mover->GetID() == kMoverId && static_cast<const CPDMover*>(mover)->Pos_Active;
}

// The largest number of children one tick can make: more than the pool holds
// could never exist, and a count from the file must not spin a frame for ever.
float poolRecords()
{
    const CParticleInterface* pi = CParticleInterface::mPI;
    // Pool capacity in records, for example 8 pages of 256 gives 2048.
    return static_cast<float>(pi->GetMaxParticlePages()) * static_cast<float>(pi->GetParticlePageSize());
}

int cappedCount(float count)
{
    const float cap = poolRecords();
    // Clamps before the float-to-int conversion, so a huge accumulated or shape-given count cannot
    // overflow the int or drive the loop past what the pool can hold.
    return FloatToInt(count > cap ? cap : count);
}
} // namespace

void CPDEmitter::InitParticle(CParticle* p)
{
    p->mAccumulator = 0.0f;
    p->mScale = 1.0f;
    p->mRenderScale = 1.0f;
    p->mLife = static_cast<float>(Life);
    // Starts between -20 and -1, so the first processed tick always measures the level of detail.
    // The random part staggers later measures across emitters: starting at -5, the first tick
    // takes it to -6, measures, and resets it to 14, so the next measure comes 15 ticks later.
    p->miCount = static_cast<std::int16_t>(FxRand() % kDetailPeriod - kDetailPeriod);
    p->mBirthTime = PARTICLE_MANAGER.mTime;
    if (Snap_To_Water)
    {
        p->mPos.y = CParticleInterface::mPI->GetWaterHeight();
    }
}

bool CPDEmitter::ProcessParticle(CParticle* p)
{
    // A dead particle still emits only when its own descriptor is an emitter with Life 0 and its
    // life has not gone below -0.5. Every other dead particle stops here.
    if (p->mbDead)
    {
        const CParticleDescriptor* own = p->mpDescriptor;
        const bool lingers = own != nullptr && own->GetID() == kEmitterId &&
                             static_cast<const CPDEmitter*>(own)->Life == 0 && p->mLife >= -0.5f;
        if (!lingers)
        {
            return false;
        }
    }
    // Without an emitted descriptor, or outside the manager's first frame, no children are made
    // and nothing is accumulated.
    if (Particle_Descriptor == nullptr || !PARTICLE_MANAGER.IsFirstFrame())
    {
        return false;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    CParticleFoR* frame = p->mpFoR;
    // Position before the mover runs. Interpolated emission uses it as the end from which the path
    // start is derived.
    const FTVector pathEnd = p->mPos;
    if (Mover != nullptr)
    {
        Mover->ApplyToParticle(p, 0.0f);
        if (Snap_To_Water)
        {
            p->mPos.y = pi->GetWaterHeight();
        }
    }
    const float rate = Emit_Per_Turn.GetVal(p->mLife, static_cast<float>(Life), p);

    // The countdown reaches below zero once per 20 ticks. Only then is the camera distance taken,
    // which avoids a square root every tick.
    if (--p->miCount < 0)
    {
        p->miCount = static_cast<std::int16_t>(p->miCount + kDetailPeriod);
        const float distance = TSQRT(PARTICLE_MANAGER.GetDistFromCameraSq(p));
        p->mScale = 1.0f - kDetailDrop * RangeTransition(distance, kDetailNear, kDetailFar);
        p->mRenderScale = p->mScale;
    }

    // Distance-based emission ignores Emit_Per_Turn and the level of detail. Example:
    // Emit_Per_Metre 2, speed 0.3, frame moved 0.2 gives 2 * 0.5 = 1.0 added. The frame's move
    // counts only when its old z is nonzero.
    if (Emit_Per_Metre > 0.0f)
    {
        float travelled = p->mVelocity.Magnitude();
        if (frame != nullptr && frame->GetOldPos().z != 0.0f)
        {
            FTVector moved;
            moved.SetSub(frame->GetPos(), frame->GetOldPos());
            travelled += moved.Magnitude();
        }
        p->mAccumulator += Emit_Per_Metre * travelled;
    }
    else
    {
        // Rate is scaled by the level of detail: 10 per turn at scale 0.2 adds 2 per tick.
        p->mAccumulator += rate * p->mScale;
    }
    // Only whole children are made and the fraction carries over. An accumulator of 2.7 gives n =
    // 2 and leaves 0.7.
    const float whole = std::floor(p->mAccumulator);
    p->mAccumulator -= whole;
    int n = cappedCount(whole);

    // With Pass_Num_Particles the shape is told the count. Otherwise it gets -1, and a shape
    // replaces n with its own count, ignoring the accumulated rate.
    const int shapeCount = Pass_Num_Particles ? n : -1;
    if (Shape != nullptr && !Pass_Num_Particles)
    {
        n = cappedCount(static_cast<float>(Shape->GetNumParticlesToEmit()));
    }

    float fraction = 0.0f;
    float fractionStep = 0.0f;
    FTVector offsetStep = ZERO_FTVector;
    // Spreads the children along this tick's path. p->mPos is moved back to the path start and
    // advanced one step per child, so the last child sits where the emitter ended. With n = 4, the
    // fractions handed to children are 0.75, 0.5, 0.25 and 0.
    if (n > 1 && Interpolated_Emission)
    {
        FTVector start;
        start.SetSub(pathEnd, p->mVelocity);
        FTMatrix inverse;
        // A frame turned into a plane has no inverse; its motion is then not
        // taken out of the path.
        if (frame != nullptr && frame->GetOrientation().Inverse(inverse))
        {
            FTVector moved;
            moved.SetSub(frame->GetPos(), frame->GetOldPos());
            FTVector local;
            local.SetMul(inverse, moved);
            start -= local;
        }
        offsetStep.SetSub(p->mPos, start);
        offsetStep /= static_cast<float>(n);
        p->mPos.Set(start.x, start.y, start.z);
        fraction = 1.0f;
        fractionStep = 1.0f / static_cast<float>(n);
    }
    // The frame velocity is evaluated only when children will be made and Transmit_FoR is 0.
    // Otherwise 0 is passed.
    const float frameVelocity = n != 0 && Transmit_FoR == 0 ? Transmit_FoR_Velocity.GetVal(0.0f, p) : 0.0f;
    const int force = SpawnForce(frame);
    const float step = PARTICLE_MANAGER.GetCurrentSpeed();

    for (int i = 0; i < n; ++i)
    {
        p->mPos += offsetStep;
        fraction -= fractionStep;
        // Looked up per child. A null result skips that child without ending the loop.
        CParticleDescriptor* spawnee = ResolveSpawnee(Particle_Descriptor);
        if (spawnee == nullptr)
        {
            continue;
        }
        // For snap mode 1 the frame's height is zeroed while the child is made. Every path after
        // that, including the failed add, puts the saved position back.
        const bool groundFrame = spawnee->Snap_To_Ground == 1 && frame != nullptr;
        const FTVector savedFramePos = frame != nullptr ? frame->mPos : ZERO_FTVector;
        if (groundFrame)
        {
            frame->mPos = FTVector(frame->mPos.x, 0.0f, frame->mPos.z, 0.0f);
        }
        CParticle* child = PARTICLE_MANAGER.AddParticle(spawnee, force, p, p->mpLight);
        if (child == nullptr)
        {
            if (groundFrame)
            {
                frame->mPos = savedFramePos;
            }
            continue;
        }
        if (Shape != nullptr)
        {
            Shape->ShapeParticle(child, 1.0f, i, shapeCount);
            const float outward = Outward_Velocity.GetVal(1.0f, p);
            if (outward != 0.0f)
            {
                FTVector push;
                push.SetMul(p->mOrientation, child->mPos);
                push *= outward;
                child->mVelocity += push;
            }
        }
        const bool keepsOrientation =
            spawnee->GetID() == kSpriteId &&
            static_cast<const CPDSimpleSprite*>(spawnee)->Axis_Aligned == kGroundAligned;
        if (!keepsOrientation)
        {
            child->mOrientation = p->mOrientation;
        }
        // The shape's offset is turned into the emitter's orientation. It is moved to the
        // emitter's position only when the mover is active.
        FTVector placed;
        placed.SetMul(p->mOrientation, child->mPos);
        child->mPos.Set(placed.x, placed.y, placed.z);
        if (movesWithEmitter(Mover))
        {
            child->mPos += p->mPos;
        }
        // Ground is probed at the child's place. For snap mode 1 the height-zeroed frame position
        // is added, and with Use_FoR_At_Creation so is the frame direction.
        FTVector probe = child->mPos;
        if (frame != nullptr && spawnee->Snap_To_Ground == 1)
        {
            probe += frame->mPos;
        }
        if (Use_FoR_At_Creation && frame != nullptr)
        {
            probe += frame->mDirection;
            child->mPos += frame->mDirection;
        }
        float height = 0.0f;
        SPSBaseVector normal = SPSBaseVector::ZERO_PSVECTOR;
        unsigned int colour = 0;
        pi->GroundCheck(probe.x, probe.z, &height, &normal, &colour,
                        static_cast<unsigned int>(spawnee->Ground_Check_Param));
        // Vertical offset: ground height 5 and Height_Offset 0.5 put the child at y 5.5.
        // Perpendicular offset instead moves it from the ground along the normal scaled by
        // Height_Offset.
        if (spawnee->Snap_To_Ground != 0)
        {
            if (spawnee->Vertical_Offset)
            {
                child->mPos.y = height + spawnee->Height_Offset;
            }
            else if (spawnee->Perpendicular_Offset)
            {
                child->mPos.y = height;
                normal *= spawnee->Height_Offset;
                child->mPos += normal;
            }
        }
        if (spawnee->GetID() == kSpriteId)
        {
            static_cast<CPDSimpleSprite*>(spawnee)->OrientateSprite(child);
        }

        const CParticle* parent = child->mpParent;
        // Lighting follows the parent's descriptor. For a Lighting_How other than 0, 1 or 2 the
        // period is copied but the colour stays as AddParticle left it.
        const int lighting =
            parent != nullptr && parent->mpDescriptor != nullptr ? parent->mpDescriptor->Lighting_How : 0;
        if (lighting != 0)
        {
            child->muLightPeriod = parent->muLightPeriod;
            if (lighting == kLightFromParent)
            {
                child->muLightColour = parent->muLightColour;
            }
            else if (lighting == kLightOwnSample)
            {
                child->muLightColour = colour;
            }
        }
        else
        {
            child->muLightPeriod = static_cast<std::uint32_t>(spawnee->Lighting_update_after_x_millisecs);
            child->muLightColour = colour;
        }

        // Each axis takes its own FRAND term with the same spread.
        const float spread = Velocity_Randomness.GetVal(1.0f, p);
        const float vx = Initial_Velocity_X.GetVal(1.0f, p) + FRAND(spread);
        const float vy = Initial_Velocity_Y.GetVal(1.0f, p) + FRAND(spread);
        const float vz = Initial_Velocity_Z.GetVal(1.0f, p) + FRAND(spread);
        child->mVelocity += FTVector(vx, vy, vz, 0.0f);

        // A Life of 0 (made in code; files give at least 1) hands on no share.
        if (Transmit_Life && Life != 0)
        {
            // The child's life is scaled by the emitter's remaining share. A child life of 20 with
            // the emitter at 5 of Life 10 becomes 10. Results at or below 0 become 0.01 so the
            // child is not born dead.
            child->mLife = child->mLife * p->mLife / static_cast<float>(Life);
            if (child->mLife <= 0.0f)
            {
                child->mLife = 0.01f;
            }
        }
        const float inherited = Transmit_Velocity.GetVal(1.0f, p);
        if (inherited != 0.0f)
        {
            FTVector share;
            share.SetMul(p->mVelocity, inherited);
            child->mVelocity += share;
        }
        // TransmitFoR may change the height. Ground-snapped children keep the height just set.
        const float keptY = child->mPos.y;
        TransmitFoR(child, frame, Transmit_FoR, frameVelocity);
        if (spawnee->Snap_To_Ground == 1)
        {
            child->mPos.y = keptY;
        }
        PARTICLE_MANAGER.ProcessNewParticleOnce(child);
        if (groundFrame)
        {
            frame->mPos = savedFramePos;
        }
        // A child that died in its first step went back to the pool.
        if (!PARTICLE_MANAGER.IsLive(child))
        {
            continue;
        }
        if (Snap_To_Water)
        {
            child->mPos.y = pi->GetWaterHeight();
        }
        spawnee->CheckNeedsToExistAtAll(child);
        // Children from earlier along the path are aged by their fraction. They are moved ahead by
        // velocity * fraction * speed, given that share of vertical acceleration, and lose that
        // much life, as if made earlier in the tick.
        if (Interpolated_Emission)
        {
            FTVector ahead;
            ahead.SetMul(child->mVelocity, fraction * step);
            child->mPos += ahead;
            child->mVelocity.y += spawnee->GetVerticalAcceleration(child) * fraction;
            child->mLife -= fraction;
        }
    }
    return false;
}
