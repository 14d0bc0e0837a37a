/*
 * Implements the part shared by every descriptor: the doubly linked list of its particles, the
 * batch loops that process and draw them, and colour evaluation for colour ranges. Register and
 * Unregister maintain the list. They also activate or deactivate the descriptor in its texture
 * batch when the list goes from empty to one particle or from one to empty. BatchProcessParticles
 * walks back from mpLastAtPassStart, and Unregister moves that point off any particle removed
 * mid-pass. The render-priority statics, shared by all descriptors, decide which sort orders are
 * drawn.
 */
#include "particles/runtime/particle_descriptor.h"

#include "particles/descriptors/control/colour_range_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/particle.h"

constinit int CParticleDescriptor::mCurrentRenderMode = 0;
constinit bool CParticleDescriptor::mbIsRenderingReflection = false;
constinit int CParticleDescriptor::miPriorityRender = 0;
// The default direction 2 draws sort orders at or above miPriorityRender.
constinit int CParticleDescriptor::miPriorityRenderDirection = 2;
constinit int CParticleDescriptor::sprite_offset_counter = 0;

namespace
{
constexpr int kEmitterId = 2;
constexpr int kColourRangeId = 5;
constexpr int kTimelineId = 6;
constexpr int kFrameOfReferenceId = 12;
constexpr FTColour kOpaqueWhite{255, 255, 255, 255};

// Without living, every particle passes. With it, a life of 0 or more passes, and so does exactly
// -2.
bool drawable(const CParticle* p, bool living)
{
    return !living || p->mLife >= 0.0f || p->mLife == -2.0f;
}

// The position within one of the two segments of a range with a transition
// point. A point of exactly 0 or 1 leaves one segment empty, and t in it would
// divide by zero; there the position is clamped to the segment, and t = T = 1
// (0 / 0) takes the start of the second segment like any t = T.
float segmentPosition(float t, float transitionPoint)
{
    const bool first = t < transitionPoint;
    // Example with transition point 0.25: t = 0.1 gives 0.1 / 0.25 = 0.4 in the first segment, and
    // t = 0.5 gives 0.25 / 0.75 = 1/3 in the second.
    float u = first ? t / transitionPoint : (t - transitionPoint) / (1.0f - transitionPoint);
    if (transitionPoint == 0.0f || transitionPoint == 1.0f)
    {
        // The form !(u >= 0) also sends the NaN from 0 / 0 to 0.
        u = !(u >= 0.0f) ? 0.0f : (u > 1.0f ? 1.0f : u);
    }
    return u;
}

// One animated channel of a colour range at t.
std::uint8_t channelAt(const CPDColourRange& range, const CNumber& start, const CNumber& transition,
                       const CNumber& end, float t, CParticle* p)
{
    float value;
    if (range.Use_Transition)
    {
        const float u = segmentPosition(t, range.Transition_Point);
        if (t < range.Transition_Point)
        {
            // Each end of the segment is itself animated and is evaluated at the segment position
            // before blending.
            value = (1.0f - u) * start.GetVal(u, p) + u * transition.GetVal(u, p);
        }
        else
        {
            value = (1.0f - u) * transition.GetVal(u, p) + u * end.GetVal(u, p);
        }
    }
    else if (range.Use_End)
    {
        value = (1.0f - t) * start.GetVal(t, p) + t * end.GetVal(t, p);
    }
    else
    {
        value = start.GetVal(t, p);
    }
    return FloatToByte(255.0f * value);
}
} // namespace

unsigned int CParticleDescriptor::PropagateRenderModesFromLeaves()
{
    if (muRenderModes == 0)
    {
        // Sort order 3 gives mask 8. Orders outside 0 to 31 leave 0, and since 0 means not
        // computed, the test repeats on every call.
        muRenderModes = Render_Order >= 0 && Render_Order <= 31 ? 1u << Render_Order : 0u;
    }
    return muRenderModes;
}

bool CParticleDescriptor::IsContainer() const
{
    const int id = GetID();
    return id == kEmitterId || id == kTimelineId || id == kFrameOfReferenceId;
}

bool CParticleDescriptor::determineRenderBasedOnPriority() const
{
    switch (miPriorityRenderDirection)
    {
    case 0:
        return Render_Order == miPriorityRender;
    case 1:
        return Render_Order > miPriorityRender;
    case 2:
        return Render_Order >= miPriorityRender;
    default:
        return false;
    }
}

bool CParticleDescriptor::ProcessParticle(CParticle* p)
{
    p->mbDead = 1;
    return true;
}

void CParticleDescriptor::DieInYourOwnTime(CParticle* p)
{
    p->mLife = 0.0f;
}

CParticleTexture* CParticleDescriptor::GetRenderTexture()
{
    return CParticleTexture::mDummyTexture;
}

void CParticleDescriptor::BatchProcessParticles()
{
    if (mpFirstParticle == nullptr)
    {
        return;
    }
    // The walk starts from the particle recorded at pass start and steps through mpPrev, so
    // particles appended while processing are not visited.
    CParticle* p = mpLastAtPassStart;
    while (p != nullptr)
    {
        // The previous link is taken before ProcessParticle runs, so the walk does not rely on p's
        // links after processing.
        CParticle* previous = p->mpPrev;
        if (ProcessParticle(p))
        {
            p->mbDead = 1;
        }
        p = previous;
    }
}

void CParticleDescriptor::BatchRenderParticles(bool living)
{
    for (CParticle* p = mpFirstParticle; p != nullptr;)
    {
        // The next link is taken before drawing, for the same reason as in the processing loop.
        CParticle* next = p->mpNext;
        if (drawable(p, living))
        {
            RenderParticle(p);
        }
        p = next;
    }
}

void CParticleDescriptor::BatchRenderParticles(bool living, CParticle* start, CParticle*& stop)
{
    // The run is keyed on start's parameters; a null start sets stop to null at once.
    CPSExtraShaderParams* params = start != nullptr ? start->GetExtraShaderParams() : nullptr;
    for (CParticle* p = start; p != nullptr;)
    {
        // This compares pointers, so only the identical parameter object continues the run.
        if (p->GetExtraShaderParams() != params)
        {
            stop = p;
            return;
        }
        CParticle* next = p->mpNext;
        if (drawable(p, living))
        {
            RenderParticle(p);
        }
        p = next;
    }
    stop = nullptr;
}

void CParticleDescriptor::Register(CParticle* p)
{
    if (mpFirstParticle == nullptr)
    {
        // The first particle activates the descriptor in its texture batch.
        if (CParticleTexture* batch = GetRenderTexture())
        {
            batch->Activate(this);
        }
        p->mpPrev = nullptr;
        p->mpNext = nullptr;
        mpFirstParticle = p;
        mpLastParticle = p;
        return;
    }
    // New particles go at the tail, which keeps the list oldest first.
    p->mpPrev = mpLastParticle;
    p->mpNext = nullptr;
    mpLastParticle->mpNext = p;
    mpLastParticle = p;
}

void CParticleDescriptor::Unregister(CParticle* p)
{
    // A particle deleted while a processing pass is under way (a sprite stolen
    // by another descriptor's forced creation) must not stay the pass's
    // starting point: its record may already hold another descriptor's
    // particle when the pass reaches this descriptor.
    if (mpLastAtPassStart == p)
    {
        mpLastAtPassStart = p->mpPrev;
    }
    // This is tested before unlinking, because the head and tail change below.
    const bool wasOnly = mpFirstParticle == p && mpLastParticle == p;
    if (p->mpPrev != nullptr)
    {
        p->mpPrev->mpNext = p->mpNext;
    }
    else if (mpFirstParticle == p)
    {
        // With no previous link, the head moves only if p is this list's head.
        mpFirstParticle = p->mpNext;
    }
    if (p->mpNext != nullptr)
    {
        p->mpNext->mpPrev = p->mpPrev;
    }
    else if (mpLastParticle == p)
    {
        mpLastParticle = p->mpPrev;
    }
    // Cleared links leave the record ready for the next Register.
    p->mpPrev = nullptr;
    p->mpNext = nullptr;
    if (wasOnly)
    {
        if (CParticleTexture* batch = GetRenderTexture())
        {
            batch->Deactivate(this);
        }
    }
}

void CParticleDescriptor::GetColour(float t, FTColour& out, CParticle* p)
{
    if (GetID() != kColourRangeId)
    {
        out = kOpaqueWhite;
        return;
    }
    const auto& range = static_cast<const CPDColourRange&>(*this);
    const int mode = range.miColourMode;
    if (mode == 1)
    {
        out = range.mFixedColour;
    }
    else if (mode == 2)
    {
        // The exact ends use the stored colours directly, and colourLerp blends between them.
        if (t == 0.0f)
        {
            out = range.mStartColour;
        }
        else if (t == 1.0f)
        {
            out = range.mEndColour;
        }
        else
        {
            colourLerp(out, range.mStartColour, range.mEndColour, t);
        }
    }
    else if (mode >= 3)
    {
        // Modes 3 and above pass through the transition colour. With point 0.5, t = 0.75 gives u =
        // 0.5 between the transition and end colours.
        const float u = segmentPosition(t, range.Transition_Point);
        if (t < range.Transition_Point)
        {
            colourLerp(out, range.mStartColour, range.mTransitionColour, u);
        }
        else
        {
            colourLerp(out, range.mTransitionColour, range.mEndColour, u);
        }
    }
    else
    {
        // Mode 0 and negative modes animate each channel separately through channelAt.
        FTColour colour;
        colour.r = channelAt(range, range.Start_Red, range.Transition_Red, range.End_Red, t, p);
        colour.g = channelAt(range, range.Start_Green, range.Transition_Green, range.End_Green, t, p);
        colour.b = channelAt(range, range.Start_Blue, range.Transition_Blue, range.End_Blue, t, p);
        colour.a = channelAt(range, range.Start_Alpha, range.Transition_Alpha, range.End_Alpha, t, p);
        out = colour;
    }
}
