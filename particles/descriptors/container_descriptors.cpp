// The descriptor types that hold others: emitter, selector, timeline and
// frame of reference.
#include "particles/descriptors/control/selector_descriptor.h"
#include "particles/descriptors/control/timeline_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/frame_descriptor.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_list.h"

#include <utility>

namespace
{
// The descriptor ID that renderChildren skips when asked to leave meshes; only the timeline asks,
// so its children with this ID are not drawn through this path.
constexpr int kMeshId = 11;

// The depth-sorted path's drawing of a container particle: its children in
// list order (sorted first when it sorts them), each through its own
// descriptor, so that one call draws the whole subtree.
void renderChildren(CParticle* p, bool leaveMeshes)
{
    // Nothing is drawn here outside sorted rendering or when the particle has no child list.
    if (!CParticleInterface::mPI->mbSortedRendering || p->mpChildList == nullptr)
    {
        return;
    }
    // The list is reordered in place before the loop, so the draw order is the sorted order and
    // stays so afterwards.
    if (p->mbSortChildren)
    {
        p->mpChildList->Sort();
    }
    for (CParticle* child : *p->mpChildList)
    {
        CParticleDescriptor* pd = child->mpDescriptor;
        // Skipped: a child with no descriptor, one outside the current render mode, and a mesh
        // child when leaveMeshes is set.
        if (pd == nullptr || !pd->usesCurrentRenderMode() || (leaveMeshes && pd->GetID() == kMeshId))
        {
            continue;
        }
        // A child that is itself an emitter, timeline or frame of reference comes back through
        // renderChildren, so the whole subtree is drawn depth first.
        pd->RenderParticle(child);
    }
}
} // namespace

void CPDEmitter::RenderParticle(CParticle* p)
{
    renderChildren(p, false);
}

void CPDTimeline::RenderParticle(CParticle* p)
{
    renderChildren(p, true);
}

void CPDFoR::RenderParticle(CParticle* p)
{
    renderChildren(p, false);
}

// Emitter.

std::span<const TFieldRow<CPDEmitter>> CPDEmitter::Rows()
{
    using R = TFieldRow<CPDEmitter>;
    using T = CPDEmitter;
    // Each row ties a file token to a field; eTokSorted has no field, so its row is served by
    // ReadCustom and WriteCustom.
    static constexpr R rows[] = {
        R::Number(eTokEmit_Per_Turn, &T::Emit_Per_Turn),
        R::Int(eTokLife, &T::Life),
        R::Reference(eTokParticle_Descriptor, &T::Particle_Descriptor),
        R::Number(eTokInitial_Velocity_X, &T::Initial_Velocity_X),
        R::Number(eTokInitial_Velocity_Y, &T::Initial_Velocity_Y),
        R::Number(eTokInitial_Velocity_Z, &T::Initial_Velocity_Z),
        R::Number(eTokVelocity_Randomness, &T::Velocity_Randomness),
        R::Int(eTokTransmit_Life, &T::Transmit_Life),
        R::Int(eTokTransmit_FoR, &T::Transmit_FoR),
        R::Number(eTokTransmit_Velocity, &T::Transmit_Velocity),
        R::Int(eTokInterpolated_Emission, &T::Interpolated_Emission),
        R::Number(eTokTransmit_FoR_Velocity, &T::Transmit_FoR_Velocity),
        R::Custom(eTokSorted),
        R::Reference(eTokShape, &T::Shape),
        R::Int(eTokPass_Num_Particles, &T::Pass_Num_Particles),
        R::Number(eTokOutward_Velocity, &T::Outward_Velocity),
        R::Reference(eTokMover, &T::Mover),
        R::Float(eTokEmit_Per_Metre, &T::Emit_Per_Metre),
        R::Int(eTokSnap_To_Water, &T::Snap_To_Water),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
        R::Int(eTokUse_FoR_At_Creation, &T::Use_FoR_At_Creation),
    };
    return rows;
}

void CPDEmitter::EndRead()
{
    // A Life of 0 becomes 1 once the read ends; any other value, negative ones included, is kept.
    Life = Life == 0 ? 1 : Life;
}

bool CPDEmitter::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    if (token == eTokSorted)
    {
        // Returning true marks the token as consumed; false for every other token leaves it to the
        // caller.
        ReadSorted(*this, scratch.miInt);
        return true;
    }
    return false;
}

void CPDEmitter::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    archive.WriteToken(token, WrittenSorted(*this));
}

void CPDEmitter::CollectLinks(SLinks& links)
{
    // Three references and eight animated numbers; the plain float and int fields hold no links.
    links.Add(Particle_Descriptor);
    links.Add(Shape);
    links.Add(Mover);
    for (CNumber* number : {&Emit_Per_Turn, &Initial_Velocity_X, &Initial_Velocity_Y, &Initial_Velocity_Z,
                            &Velocity_Randomness, &Transmit_Velocity, &Outward_Velocity, &Transmit_FoR_Velocity})
    {
        links.Add(*number);
    }
}

unsigned int CPDEmitter::PropagateRenderModesFromLeaves()
{
    // The guard stops a circle of descriptors from being walked again: a descriptor already being
    // walked returns its current modes without descending, and one with no Particle_Descriptor
    // returns 0 even when muRenderModes holds bits.
    const CWalkGuard guard(*this);
    if (Particle_Descriptor == nullptr || !guard.Entered())
    {
        return Particle_Descriptor == nullptr ? 0u : muRenderModes;
    }
    // Bits are only ever added here, so the modes are the union of everything reached below.
    muRenderModes |= Particle_Descriptor->PropagateRenderModesFromLeaves();
    return muRenderModes;
}

void CPDEmitter::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // Only the child is forced; the emitter's own sort order is not written here, unlike the
        // selector and timeline.
        ForceSortOrder(Particle_Descriptor, order);
    }
}

void CPDEmitter::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        SetRenderInReflection(Particle_Descriptor);
    }
}

void CPDEmitter::ConvertFromV1ToV2()
{
    // The whole numbers are swapped, functions included, then only the new Y's constant is
    // negated: values (x, 2, 5) become (x, -5, 2).
    std::swap(Initial_Velocity_Y, Initial_Velocity_Z);
    Initial_Velocity_Y.mValue = -Initial_Velocity_Y.mValue;
}

// Selector.

std::span<const TFieldRow<CPDSelector>> CPDSelector::Rows()
{
    using R = TFieldRow<CPDSelector>;
    using T = CPDSelector;
    static constexpr R rows[] = {
        R::Reference(eTokParticle_Descriptor_0, &T::Particle_Descriptor_0),
        R::Reference(eTokParticle_Descriptor_1, &T::Particle_Descriptor_1),
        R::Reference(eTokParticle_Descriptor_2, &T::Particle_Descriptor_2),
        R::Reference(eTokParticle_Descriptor_3, &T::Particle_Descriptor_3),
        R::Int(eTokProbability_0, &T::Probability_0),
        R::Int(eTokProbability_1, &T::Probability_1),
        R::Int(eTokProbability_2, &T::Probability_2),
        R::Int(eTokProbability_3, &T::Probability_3),
    };
    return rows;
}

CParticleDescriptor*& CPDSelector::Choice(int k)
{
    // k must be 0 to 3; nothing checks it. The reference lets a caller read or overwrite the
    // chosen field itself.
    CParticleDescriptor** choices[kChoices] = {&Particle_Descriptor_0, &Particle_Descriptor_1, &Particle_Descriptor_2,
                                               &Particle_Descriptor_3};
    return *choices[k];
}

void CPDSelector::CollectLinks(SLinks& links)
{
    for (int k = 0; k < kChoices; ++k)
    {
        links.Add(Choice(k));
    }
}

unsigned int CPDSelector::PropagateRenderModesFromLeaves()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        for (int k = 0; k < kChoices; ++k)
        {
            // A selector makes no particles of its own, so its modes are the union of its four
            // choices.
            muRenderModes |= RenderModesOf(Choice(k));
        }
    }
    return muRenderModes;
}

void CPDSelector::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // Unlike the emitter, the selector records the order on itself before passing it to every
        // choice.
        Render_Order = order;
        for (int k = 0; k < kChoices; ++k)
        {
            ForceSortOrder(Choice(k), order);
        }
    }
}

void CPDSelector::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        muFlags2 |= kPDFlag2RenderInReflection;
        for (int k = 0; k < kChoices; ++k)
        {
            SetRenderInReflection(Choice(k));
        }
    }
}

// Timeline.

std::span<const TFieldRow<CPDTimeline>> CPDTimeline::Rows()
{
    using R = TFieldRow<CPDTimeline>;
    using T = CPDTimeline;
    // The Particle_Descriptor row stands for the whole entry table: writing it emits the Time and
    // Transmit_FoR lines too.
    static constexpr R rows[] = {
        R::Int(eTokNum_Entries, &T::Num_Entries),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Custom(eTokRenderInReflection),
        R::Custom(eTokParticle_Descriptor),
    };
    return rows;
}

int CPDTimeline::EntriesInUse() const
{
    // Clamps the file's count to the table: -3 gives 0, anything above kMaxEntries gives
    // kMaxEntries.
    return Num_Entries < 0 ? 0 : (Num_Entries > kMaxEntries ? kMaxEntries : Num_Entries);
}

void CPDTimeline::BeginRead()
{
    for (SEntry& entry : mEntries)
    {
        // Every entry starts with no descriptor, time 0 and transmit 1, so an entry whose
        // Transmit_FoR line is absent keeps 1.
        entry = SEntry{nullptr, 0, 1};
    }
    RenderInReflection = 0;
    // The three counters advance separately, so the n-th Particle_Descriptor, Time and
    // Transmit_FoR lines form entry n in whatever order they appear.
    miDescriptorLines = 0;
    miTimeLines = 0;
    miTransmitLines = 0;
}

bool CPDTimeline::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive)
{
    switch (token)
    {
    case eTokSorted:
        ReadSorted(*this, scratch.miInt);
        return true;
    case eTokRenderInReflection:
        RenderInReflection = scratch.miInt;
        return true;
    // Lines past the tenth entry are ignored.
    case eTokParticle_Descriptor:
        if (miDescriptorLines < kMaxEntries)
        {
            // The descriptor is looked up from its index into the entry's own pointer field.
            archive.GetPD(scratch.miInt, &mEntries[miDescriptorLines++].mpPD);
        }
        return true;
    case eTokTime:
        if (miTimeLines < kMaxEntries)
        {
            mEntries[miTimeLines++].miTime = scratch.miInt;
        }
        return true;
    case eTokTransmit_FoR:
        if (miTransmitLines < kMaxEntries)
        {
            mEntries[miTransmitLines++].miTransmitFoR = scratch.miInt;
        }
        return true;
    default:
        return false;
    }
}

void CPDTimeline::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    switch (token)
    {
    case eTokSorted:
        archive.WriteToken(token, WrittenSorted(*this));
        return;
    case eTokRenderInReflection:
        // Any nonzero value is written as 1.
        archive.WriteToken(token, RenderInReflection != 0 ? 1 : 0);
        return;
    default:
        // Reached through the Particle_Descriptor row; only entries within Num_Entries are
        // written, so with three descriptor lines read and Num_Entries 2, the third entry is
        // dropped on writing.
        for (int k = 0; k < EntriesInUse(); ++k)
        {
            archive.WriteToken(eTokParticle_Descriptor, mEntries[k].mpPD);
            archive.WriteToken(eTokTime, mEntries[k].miTime);
            archive.WriteToken(eTokTransmit_FoR, mEntries[k].miTransmitFoR);
        }
        return;
    }
}

void CPDTimeline::CollectLinks(SLinks& links)
{
    // Entries past Num_Entries are not linked, even when lines filled them.
    for (int k = 0; k < EntriesInUse(); ++k)
    {
        links.Add(mEntries[k].mpPD);
    }
}

unsigned int CPDTimeline::PropagateRenderModesFromLeaves()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        for (int k = 0; k < EntriesInUse(); ++k)
        {
            muRenderModes |= RenderModesOf(mEntries[k].mpPD);
        }
    }
    return muRenderModes;
}

void CPDTimeline::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        Render_Order = order;
        for (int k = 0; k < EntriesInUse(); ++k)
        {
            ForceSortOrder(mEntries[k].mpPD, order);
        }
    }
}

void CPDTimeline::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        muFlags2 |= kPDFlag2RenderInReflection;
        for (int k = 0; k < EntriesInUse(); ++k)
        {
            SetRenderInReflection(mEntries[k].mpPD);
        }
    }
}

void CPDTimeline::onDataReady()
{
    // After reading, a nonzero RenderInReflection marks this timeline and every descriptor
    // reachable below it.
    if (RenderInReflection != 0)
    {
        setRenderInReflectionRecursive();
    }
}
