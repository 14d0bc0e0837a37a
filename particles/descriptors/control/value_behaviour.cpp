// What the modifier, the mover and the command do to a particle.
#include "particles/descriptors/control/command_descriptor.h"
#include "particles/descriptors/control/modifier_descriptor.h"
#include "particles/descriptors/control/mover_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

void CPDModifier::ApplyToParticle(CParticle* p)
{
    // The push changes with height: per unit of speed it runs from -0.007 to 0.013. For example it
    // is 0.013 at mPos.y = 0 (cosine 1), and it points downward wherever the cosine is below -0.3.
    const float wobble = FastCos(10.0f * p->mPos.y);
    p->mVelocity.y += (0.003f + 0.01f * wobble) * PARTICLE_MANAGER.GetCurrentSpeed();
}

void CPDMover::ApplyToParticle(CParticle* p, float t)
{
    const float step = PARTICLE_MANAGER.GetCurrentSpeed();
    // Damping then scales all three components: MoverVelocityDamp 0.9 keeps 90% of the velocity at
    // step 1 and 80% at step 2.
    p->mVelocity.y -= 0.25f * GravityPC.GetVal(t, p) * step;
    // A step above 1 can overshoot: damping 0 at step 2 reverses the velocity.
    p->mVelocity *= 1.0f - (1.0f - MoverVelocityDamp.GetVal(t, p)) * step;
    if (Pos_Active)
    {
        // Numbers with random curves draw in this order.
        const float z = Pos_Z.GetVal(t, p);
        const float y = Pos_Y.GetVal(t, p);
        const float x = Pos_X.GetVal(t, p);
        // Position is set outright from the three numbers, not added to.
        p->mPos.Set(x, y, z);
    }
    if (Orientation_Active)
    {
        const float roll = Roll_Num.GetVal(t, p);
        const float pitch = Pitch_Num.GetVal(t, p);
        const float yaw = Yaw_Num.GetVal(t, p);
        // Add composes a new turn onto the current orientation on each call; otherwise the three
        // angles alone rebuild it.
        if (Orientation_Add)
        {
            FTMatrix turn = FTMatrix::Identity;
            turn.MakeRotationF(yaw, pitch, roll);
            p->mOrientation.multiply(p->mOrientation, turn);
        }
        else
        {
            p->mOrientation.MakeRotationF(yaw, pitch, roll);
        }
    }
}

void CPDCommand::InitParticle(CParticle* p)
{
    // miCount holds the state: unsent, sent, then death reported, and each state is acted on once.
    p->miCount = kCommandUnsent;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

bool CPDCommand::ProcessParticle(CParticle* p)
{
    if (p->miCount == kCommandUnsent)
    {
        SPSBaseVector position = p->mPos;
        SPSBaseMatrix orientation = p->mOrientation;
        // In a frame of reference the command gets world values: the position is rotated and moved
        // by the frame, and the orientation is combined with the frame's.
        if (const CParticleFoR* frame = p->mpFoR; frame != nullptr)
        {
            position.SetMul(frame->GetOrientation(), p->mPos);
            position += frame->GetPos();
            MatrixMultiply(orientation, p->mOrientation, frame->GetOrientation());
        }
        CParticleInterface* pi = CParticleInterface::mPI;
        const int handle = miCommandToken != -1 ? pi->HandleCommand(miCommandToken, position, orientation)
                                                : pi->HandleCommand(Command, position, orientation);
        p->mAuxWord = static_cast<std::uint32_t>(handle);
        p->miCount = kCommandSent;
    }
    else if (p->miCount == kCommandSent && p->mbDead)
    {
        // Only a sent command whose particle is marked dead reports, using the handle kept in
        // mAuxWord when it was sent.
        CParticleInterface::mPI->CommandDeath(static_cast<std::int32_t>(p->mAuxWord));
        p->miCount = kCommandDeathReported;
    }
    return false;
}
