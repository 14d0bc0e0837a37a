// Trails: ribbons through a ring of points kept in the particle's data block,
// drawn as camera-facing strips straight into the descriptor's batch.

#include "particles/descriptors/geometry/trail_descriptor.h"

#include "particles/descriptors/geometry/order_fields.h"
#include "particles/descriptors/spawnee.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include <climits>
#include <cmath>
#include <new>

namespace
{
// Type values. 0 records the particle's path point by point; 1 lays a beam from the frame's
// position to its end point.
constexpr int kFollow = 0;
constexpr int kBeam = 1;
// A Blend_Mode of 0 makes GetTrailCol fold alpha into the colour channels and write alpha 0.
constexpr int kBlendAdditive = 0;

// The head slot lives in a 16-bit field.
constexpr int kMostSlots = SHRT_MAX;
// The data block holds a 4-byte active count followed by one STrailPoint per slot.
constexpr int kPointBytes = static_cast<int>(sizeof(STrailPoint));
constexpr int kCountBytes = 4;
// The weight every fresh slot starts with.
constexpr float kNewPointValue = 0.2f;
// A beam divides its length by n - 2.
constexpr int kFewestBeamSlots = 3;

// Each step subtracts this value times GravityScalar times the manager's speed from the particle's
// y velocity.
constexpr float kGravityPerStep = 0.25f;
constexpr float kScreenSizeScale = 102400.0f;
constexpr float kZeroDistanceSq = 0.001f;
// The smallest screen size RenderParticle draws; the larger value applies under forced lowest
// detail.
constexpr float kSmallestDrawn = 0.1f;
constexpr float kSmallestDrawnForcedLow = 30.0f;
// Caps the skip level, so the skip mask is at most 31.
constexpr int kDeepestDetail = 5;
constexpr float kVisibleScale = 0.001f;
constexpr float kShortestWiggleAxis = 0.0001f;
// A tail fades from alpha 255 at its middle to below 0 before its end.
constexpr int kTailFade = 285;

// The active count at the start of the block; it is valid only once InitialiseTrail has allocated
// the block.
std::int32_t& activeCount(CParticle* p)
{
    return *static_cast<std::int32_t*>(p->mpData);
}

STrailPoint* points(CParticle* p)
{
    return reinterpret_cast<STrailPoint*>(static_cast<char*>(p->mpData) + kCountBytes);
}

// Always returns a value from 0 to n - 1, negatives included: wrap(-1, 5) is 4 and wrap(7, 5) is
// 2.
int wrap(int slot, int n)
{
    const int r = slot % n;
    return r < 0 ? r + n : r;
}

FTVector randomOffset(float factor)
{
    // Three separate statements fix the draw order from the shared generator as x, then y, then z.
    const float x = FRAND(factor);
    const float y = FRAND(factor);
    const float z = FRAND(factor);
    return FTVector(x, y, z, 0.0f);
}

// pos placed in the world through the particle's frame.
FTVector inWorld(const CParticle* p, const FTVector& pos)
{
    FTVector out = pos;
    // With no frame the point is returned as given; the orientation is applied only when the frame
    // has one set.
    if (const CParticleFoR* frame = p->mpFoR)
    {
        if (frame->mbOrientationSet)
        {
            out.SetMul(frame->mOrientation, pos);
        }
        out += frame->mPos;
    }
    return out;
}

// v scaled to unit length, or fallback when it is no longer than the shortest
// axis.
FTVector unitOr(FTVector v, const FTVector& fallback)
{
    const float length = TSQRT(v.MagnitudeSq());
    if (length <= kShortestWiggleAxis)
    {
        return fallback;
    }
    v /= length;
    return v;
}

void clearSlot(CParticle* p, int slot)
{
    STrailPoint& point = points(p)[slot];
    // Decrements only for an active slot, so clearing a slot twice leaves the count right.
    if (point.mbActive)
    {
        point.mbActive = 0;
        --activeCount(p);
    }
}

SPSVertex vertexAt(const FTVector& at, const FTVector& side, float sign, std::uint32_t colour, float u,
                   float v)
{
    // A sign of +1 or -1 gives the two edges of the ribbon at this point.
    return SPSVertex{at.x + sign * side.x, at.y + sign * side.y, at.z + sign * side.z, colour, u, v};
}
} // namespace

void CPDTrail::InitParticle(CParticle* p)
{
    p->mLife = static_cast<float>(Life);
    // mAuxWord 0 marks the trail as not yet built; ProcessParticle builds it on its next call.
    p->mAuxWord = 0;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

// Builds the ring and stores its slot count in mAuxWord. Follow trails use Num_Points. Beams need
// a frame and, with Use_Segment_Length, take distance / SegmentLength + 3 slots: a distance of 10
// at 2.5 per segment gives 4 + 3 = 7.
void CPDTrail::InitialiseTrail(CParticle* p)
{
    long long n = Num_Points;
    if (Type != kFollow)
    {
        const CParticleFoR* frame = p->mpFoR;
        if (frame == nullptr)
        {
            return;
        }
        if (Use_Segment_Length)
        {
            FTVector span;
            span.SetSub(frame->mPos, frame->mEndPoint);
            const float segments = TSQRT(span.MagnitudeSq()) / SegmentLength;
            // A length or segment the ring cannot hold gives no block.
            n = segments >= 0.0f && segments < static_cast<float>(kMostSlots) ? FloatToInt(segments) + 3 : 0;
        }
    }
    p->mAuxWord = 0;
    // Any failure returns with mAuxWord still 0, so the next step tries again.
    if (n <= 0 || n > kMostSlots || !p->AllocateDataMemory(kCountBytes + kPointBytes * static_cast<int>(n)))
    {
        return;
    }
    activeCount(p) = 0;
    STrailPoint* slots = points(p);
    for (long long i = 0; i < n; ++i)
    {
        // Every slot starts inactive, at the origin, with value 0.2.
        new (&slots[i]) STrailPoint{ZERO_FTVector, ZERO_FTVector, ZERO_FTVector, kNewPointValue, 0, 0};
    }
    // Set only after the block is fully filled, so a nonzero mAuxWord means n usable slots.
    p->mAuxWord = static_cast<std::uint32_t>(n);
    p->mAccumulator = static_cast<float>(Y_Frame_Start);
}

bool CPDTrail::ProcessParticle(CParticle* p)
{
    const bool made = p->mAuxWord == 0;
    if (made)
    {
        InitialiseTrail(p);
        if (p->mAuxWord == 0)
        {
            // A trail that could not be built keeps the particle alive and is retried on the next
            // step.
            return false;
        }
    }
    const int n = static_cast<int>(p->mAuxWord);
    const float step = PARTICLE_MANAGER.GetCurrentSpeed();
    CParticleFoR* frame = p->mpFoR;
    if (GravityScalar != 0.0f)
    {
        p->mVelocity.y -= kGravityPerStep * GravityScalar * step;
    }
    if (Disperse_Rate != 0.0f)
    {
        // Each active point moves by its drift times the step speed.
        for (int i = 0; i < n; ++i)
        {
            STrailPoint& point = points(p)[i];
            if (point.mbActive)
            {
                FTVector drift;
                drift.SetMul(point.mDrift, step);
                point.mPosition += drift;
            }
        }
    }
    if (Anim_Speed > 0.0f)
    {
        p->mAccumulator += Anim_Speed * step;
        // The animation row wraps back to its first row: start 0, count 4 and speed 0.5 step
        // through 0, 0.5 and on to 3.5, then return to 0.
        if (p->mAccumulator >= static_cast<float>(Y_Frame_Start + Y_Frame_Count))
        {
            p->mAccumulator = static_cast<float>(Y_Frame_Start);
        }
    }

    // Follow trails change their points only on the manager's first frame. A life from -1 to 0
    // inclusive adds a gap instead of a point.
    if (Type == kFollow && PARTICLE_MANAGER.IsFirstFrame())
    {
        if (p->mLife > 0.0f || p->mLife < -1.0f)
        {
            const float value = 0.5f * (p->mScale + p->mRenderScale);
            if (frame != nullptr && frame->mpData != nullptr)
            {
                // The frame's data holds pairs of vectors, a position and then a direction. The
                // frame is moved to each recorded position so that AddTrailPoint places the point
                // through it, then it is put back where it was. Any death mode other than 2 uses
                // the records.
                if (frame->miNumPathRecords > 0 && frame->muDeathMode != 2)
                {
                    const FTVector kept = frame->mPos;
                    const auto* records = static_cast<const FTVector*>(frame->mpData);
                    for (int r = 0; r < frame->miNumPathRecords; ++r)
                    {
                        FTVector at = records[2 * r];
                        frame->SetPos(at);
                        AddTrailPoint(p, p->mPos, &records[2 * r + 1], value);
                    }
                    FTVector back = kept;
                    frame->SetPos(back);
                }
                else
                {
                    // A frame with data but no usable records leaves a gap this step.
                    AddNoTrailPoint(p);
                }
            }
            else
            {
                AddTrailPoint(p, p->mPos, nullptr, value);
            }
        }
        else
        {
            AddNoTrailPoint(p);
        }
        if (p->mLife > 0.0f)
        {
            // The ribbon keeps no point older than the life left.
            const int k = FloatToInt(p->mLife);
            if (k <= n)
            {
                // For example, n = 10, head slot 6 and life 3 clear slots 4 and 5.
                const int slot = wrap(p->miCount - (k - 1), n);
                clearSlot(p, slot);
                clearSlot(p, wrap(slot + 1, n));
            }
        }
    }
    else if (Type == kBeam && n >= kFewestBeamSlots && p->mScale > kVisibleScale &&
             p->mRenderScale > kVisibleScale && frame != nullptr &&
             (p->mLife < -1.0f || p->mLife > static_cast<float>(Fade_Point)))
    {
        const FTVector start = inWorld(p, p->mPos);
        FTVector stride;
        stride.SetSub(frame->mEndPoint, start);
        // Slots 0 and 1 both sit at the start, because at moves only after slot 0. The rest step
        // by stride, so slot n - 1 lands on the end point: n = 5 places points at 0, 0, 1/3, 2/3
        // and 1 of the way.
        stride /= static_cast<float>(n - 2);
        FTVector across = ZERO_FTVector;
        FTVector up = ZERO_FTVector;
        if (Manual_Wiggle_Enabled)
        {
            FTVector a;
            // across is perpendicular to the beam and to -z; up is perpendicular to the beam and
            // to across. Each falls back to x or y when its cross product is too short, as for a
            // beam along z.
            a.SetCrossProduct(stride, FTVector(0.0f, 0.0f, -1.0f, 0.0f));
            across = unitOr(a, FTVector(1.0f, 0.0f, 0.0f, 0.0f));
            FTVector b;
            b.SetCrossProduct(stride, across);
            up = unitOr(b, FTVector(0.0f, 1.0f, 0.0f, 0.0f));
        }
        const float value = 0.5f * (p->mScale + p->mRenderScale);
        // Only the step that built the ring spawns, so children are made once per beam.
        CParticleDescriptor* spawnee = made ? ResolveSpawnee(Impact_Spawnee) : nullptr;
        FTVector at = start;
        for (int i = 0; i < n; ++i)
        {
            FTVector offset = ZERO_FTVector;
            if (Manual_Wiggle_Enabled)
            {
                const float t = static_cast<float>(i) / static_cast<float>(n - 1);
                const float w = Wiggle_Length.GetVal(t, p);
                const float yaw = Yaw_Length.GetVal(t, p);
                FTVector side;
                side.SetMul(across, std::cos(yaw));
                FTVector lift;
                lift.SetMul(up, std::sin(yaw));
                side += lift;
                // The offset has length w and is turned yaw radians about the beam, from across
                // towards up.
                offset.SetMul(side, w);
            }
            else if (i != 1 && i != n - 1)
            {
                offset = randomOffset(Wiggle_Factor);
            }
            STrailPoint& point = points(p)[i];
            point.mbActive = 1;
            point.mPosition.SetAdd(at, offset);
            point.mValue = value;
            // Drift along the offset spreads the beam outward when Disperse_Rate is set.
            point.mDrift.SetMul(offset, Disperse_Rate);
            // Children appear at slots 2 to n - 2: n = 5 spawns at slots 2 and 3.
            if (spawnee != nullptr && i > 1 && i < n - 1)
            {
                if (CParticle* child = PARTICLE_MANAGER.AddParticle(spawnee, SpawnForce(frame), p, nullptr))
                {
                    child->mPos = point.mPosition;
                    // The child is processed once straight away, and is checked only if it is
                    // still live afterwards.
                    PARTICLE_MANAGER.ProcessNewParticleOnce(child);
                    if (PARTICLE_MANAGER.IsLive(child))
                    {
                        spawnee->CheckNeedsToExistAtAll(child);
                    }
                }
            }
            if (i != 0)
            {
                at += stride;
            }
        }
        // The head is the last slot, so drawing starts at the end point and walks back to the
        // start.
        p->miCount = static_cast<std::int16_t>(n - 1);
        // Every slot now holds a point; uncounted, the beam would never draw.
        activeCount(p) = n;
    }
    // Asks for removal only for a beam with no frame; follow trails never ask here.
    return Type == kBeam && frame == nullptr;
}

void CPDTrail::AddTrailPoint(CParticle* p, const FTVector& pos, const FTVector* direction, float value)
{
    if (p->mAuxWord == 0 || p->mpData == nullptr)
    {
        return;
    }
    const int n = static_cast<int>(p->mAuxWord);
    STrailPoint* slots = points(p);
    const STrailPoint& head = slots[p->miCount];
    // Points that continue a ribbon get a random offset; the first point after a gap lies on the
    // path.
    const FTVector offset = head.mbActive ? randomOffset(Wiggle_Factor) : ZERO_FTVector;
    FTVector q = inWorld(p, pos);
    q += offset;
    q.w = pos.w;
    // A point equal to the head, after its offset, adds nothing, so a still emitter does not fill
    // the ring with copies.
    if (head.mbActive && head.mPosition.x == q.x && head.mPosition.y == q.y && head.mPosition.z == q.z)
    {
        return;
    }
    // Moving the head overwrites the oldest slot. The count grows only when that slot was empty,
    // so it never exceeds n.
    p->miCount = static_cast<std::int16_t>(wrap(p->miCount + 1, n));
    STrailPoint& point = slots[p->miCount];
    if (!point.mbActive)
    {
        ++activeCount(p);
    }
    point.mbActive = 1;
    point.mPosition = q;
    point.mValue = value;
    point.mDrift.SetMul(offset, Disperse_Rate);
    point.mbHasDirection = direction != nullptr;
    if (direction != nullptr)
    {
        point.mDirection = *direction;
    }
    // miAuxCount marks the newest real point; RenderParticle draws nothing while that slot is
    // inactive.
    p->miAuxCount = p->miCount;
}

void CPDTrail::AddNoTrailPoint(CParticle* p)
{
    if (p->mAuxWord == 0 || p->mpData == nullptr)
    {
        return;
    }
    p->miCount = static_cast<std::int16_t>(wrap(p->miCount + 1, static_cast<int>(p->mAuxWord)));
    // The head moves into a cleared slot, which breaks the ribbon there when it is drawn.
    clearSlot(p, p->miCount);
}

void CPDTrail::DieInYourOwnTime(CParticle* p)
{
    if (Type == kFollow)
    {
        // Follow trails get a life of the active count plus 2, so 8 active points give 10. Without
        // a block the life becomes 0.
        p->mLife = p->mAuxWord != 0 && p->mpData != nullptr ? static_cast<float>(activeCount(p) + 2) : 0.0f;
    }
    else
    {
        // Beams go straight into their fade, which GetTrailCol scales against Fade_Point.
        p->mLife = static_cast<float>(Fade_Point);
    }
}

void CPDTrail::GetTrailCol(int age, float value, CParticle* p, FTColour& colour)
{
    const int m = p->mAuxWord != 0 && p->mpData != nullptr ? activeCount(p) : 0;
    if (Colour_Range != nullptr && m > 0)
    {
        // The colour range is read at age over the active count; age counts slots back from the
        // head, gaps included.
        Colour_Range->GetColour(static_cast<float>(age) / static_cast<float>(m), colour, p);
    }
    else
    {
        colour = FTColour{255, 255, 255, 255};
    }
    int alpha = 255;
    if (Type == kFollow)
    {
        const int half = m / 2;
        if (Fade_Tail != 0 && half > 0 && age >= half)
        {
            // The tail fades from half the active count onward: m = 20 gives half 10; age 15 gives
            // 255 - 5 * 285 / 10 = 113, and age 19 gives -1, which is held at 0. The point's value
            // then scales alpha, with value 1 giving alpha * 255 >> 8.
            alpha = 255 - (age - half) * kTailFade / half;
            alpha = alpha < 0 ? 0 : alpha;
            alpha = alpha * FloatToInt(255.0f * value) >> 8;
        }
    }
    else if (Fade_Point != 0 && p->mLife >= -1.0f && p->mLife <= static_cast<float>(Fade_Point))
    {
        // During the fade, alpha follows the remaining life: Fade_Point 10 and life 4 give 255 *
        // 0.4 = 102.
        alpha = FloatToInt(255.0f * p->mLife / static_cast<float>(Fade_Point));
    }
    // Alpha times the colour's own alpha, over 256: two values of 255 give 254.
    const int f = alpha * colour.a >> 8;
    if (Blend_Mode == kBlendAdditive)
    {
        // Additive blending folds the factor into the colour channels and writes alpha 0.
        colour.r = static_cast<std::uint8_t>(colour.r * f >> 8);
        colour.g = static_cast<std::uint8_t>(colour.g * f >> 8);
        colour.b = static_cast<std::uint8_t>(colour.b * f >> 8);
        colour.a = 0;
    }
    else
    {
        colour.a = static_cast<std::uint8_t>(f);
    }
}

void CPDTrail::RenderParticle(CParticle* p)
{
    CParticleTexture* batch = GetRenderTexture();
    const int n = static_cast<int>(p->mAuxWord);
    // Nothing is drawn without a built block, with fewer than 2 active points, when the newest
    // point is a gap, or for a beam of under 3 slots.
    if (batch == nullptr || n == 0 || p->mpData == nullptr || activeCount(p) < 2 ||
        !points(p)[p->miAuxCount].mbActive || (Type == kBeam && n < kFewestBeamSlots))
    {
        return;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    const STrailPoint* slots = points(p);
    const FTVector camera = pi->GetCurrentCameraPos();
    const float widest = Width > Start_Width ? Width : Start_Width;
    FTVector away;
    away.SetSub(camera, slots[p->miAuxCount].mPosition);
    float distanceSq = away.MagnitudeSq();
    if (distanceSq <= 0.0f)
    {
        distanceSq = kZeroDistanceSq;
    }
    // The screen size of the widest width at the newest point: width 2 at distance 64 gives 102400
    // * 4 / 4096 = 100.
    const float size = kScreenSizeScale * widest * widest / distanceSq;
    const SParticleLODParameters& detail = CParticleInterface::mDefaultParticleLODParameters;
    if (size < (detail.mbForceLowestLOD ? kSmallestDrawnForcedLow : kSmallestDrawn))
    {
        return;
    }
    const float levels = detail.mParams[0] / size;
    // Smaller trails get a deeper level: a detail parameter of 300 at size 100 gives level 3 and
    // mask 7.
    const int level = levels >= static_cast<float>(kDeepestDetail) ? kDeepestDetail : FloatToInt(levels);
    const int mask = (1 << level) - 1;

    const int active = activeCount(p);
    // Spreads the frame's u range over the gaps between active points, dividing by at least 1.
    const float uStep = (mUEnd - mUStart) / static_cast<float>(active - 1 > 1 ? active - 1 : 1);
    // The whole part of the animation accumulator picks the texture row; vPlus and vMinus are its
    // two edges.
    const float row = static_cast<float>(FloatToInt(p->mAccumulator));
    const float vPlus = row * mVStep;
    const float vMinus = (row + 1.0f) * mVStep;
    if (pi->mbSortedRendering)
    {
        // The batch is told 4 * n + 2 before this particle's vertices.
        batch->Render(false, 4 * n + 2);
    }

    const CParticleFoR* frame = p->mpFoR;
    const float life = static_cast<float>(Life);
    // Width_With_Life over a Life of 0 would divide by 0: the width stays.
    const float lifeWidth = Width_With_Life && Life != 0 ? p->mLife / life : 1.0f;
    bool havePrevious = false;
    // A segment has been emitted since the strip's first point.
    bool inStrip = false;
    bool drewAny = false;
    SPSVertex last{};
    FTVector previous = ZERO_FTVector;
    FTVector previousSide = ZERO_FTVector;
    int previousAge = 0;
    float previousValue = 0.0f;
    float previousU = mUStart;
    // Starts one step early so the first active point gets mUStart.
    float u = mUStart - uStep;
    for (int age = 0; age < n; ++age)
    {
        const int slot = wrap(p->miCount - age, n);
        const STrailPoint& point = slots[slot];
        if (!point.mbActive)
        {
            // A gap ends the strip; the next active point starts a new one.
            havePrevious = false;
            inStrip = false;
            previousSide = ZERO_FTVector;
            continue;
        }
        u += uStep;
        // At a skip level above 0, a point is kept only if it starts a run, is the last age,
        // follows a gap in the older slot, or has a slot that is a multiple of 2 to the power of
        // the level. Mask 7 keeps slots 0, 8 and 16 within a run.
        if (havePrevious && age != n - 1 && slots[wrap(slot - 1, n)].mbActive && (slot & mask) != 0)
        {
            continue;
        }
        FTVector at = point.mPosition;
        // The difference between the frame's position and its render position is added to every
        // beam point, to the newest point, and to every point when Num_Points is under 4.
        if (frame != nullptr && (Type == kBeam || age == 0 || Num_Points < 4))
        {
            at += frame->mPos;
            at -= frame->mRenderPos;
        }
        if (!havePrevious)
        {
            havePrevious = true;
            previous = at;
            previousSide = point.mbHasDirection ? point.mDirection : ZERO_FTVector;
            previousAge = age;
            previousValue = point.mValue;
            previousU = u;
            continue;
        }
        FTVector segment;
        segment.SetSub(previous, at);
        FTVector view(0.0f, 0.0f, -1.0f, 0.0f);
        // Flat ribbons face the fixed -z view; others turn to face the camera point by point.
        if (!Flat)
        {
            view.SetSub(at, camera);
        }
        FTVector side;
        side.SetCrossProduct(segment, view);
        if (side.MagnitudeSq() != 0.0f)
        {
            side.ApproxNormalise();
        }
        // A recorded direction replaces the computed side.
        if (point.mbHasDirection)
        {
            side = point.mDirection;
        }
        const float t = static_cast<float>(age) / static_cast<float>(n - 1);
        // Width runs from Start_Width at age 0 to Width at age n - 1, times the point's value and
        // the life factor. Start_Width 2, Width 0 and age 5 of 11 give 1 when value and life
        // factor are 1.
        const float width = point.mValue * (t * Width + (1.0f - t) * Start_Width) * lifeWidth;
        const bool untapered = previousSide.x == 0.0f && previousSide.y == 0.0f && previousSide.z == 0.0f;
        if (!Taper_Start && untapered)
        {
            // Without Taper_Start, the strip's first edge gets full start width from the still
            // unscaled side. With Taper_Start set, that edge stays zero and the ribbon begins at a
            // point.
            previousSide.SetMul(side, Start_Width);
        }
        side *= width;

        FTColour colour;
        GetTrailCol(previousAge, previousValue, p, colour);
        const std::uint32_t before = VertexColour(colour);
        GetTrailCol(age, point.mValue, p, colour);
        const std::uint32_t here = VertexColour(colour);
        // With Trail_Tile, each segment spans the whole frame from mUStart to mUEnd.
        const float uBefore = Trail_Tile ? mUStart : previousU;
        const float uHere = Trail_Tile ? mUEnd : u;
        const SPSVertex quad[4] = {vertexAt(previous, previousSide, 1.0f, before, uBefore, vPlus),
                                   vertexAt(previous, previousSide, -1.0f, before, uBefore, vMinus),
                                   vertexAt(at, side, 1.0f, here, uHere, vPlus),
                                   vertexAt(at, side, -1.0f, here, uHere, vMinus)};
        if (!inStrip)
        {
            // Strips join through triangles of no area.
            if (drewAny)
            {
                // The previous strip's last vertex and this strip's first vertex are both
                // repeated.
                batch->AddVertex(&last);
            }
            batch->AddVertex(&quad[0]);
        }
        for (const SPSVertex& v : quad)
        {
            batch->AddVertex(&v);
        }
        last = quad[3];
        drewAny = true;
        inStrip = true;
        previous = at;
        previousSide = side;
        previousAge = age;
        previousValue = point.mValue;
        previousU = u;
    }
    if (drewAny)
    {
        // The last vertex is repeated once more at the end of the particle.
        batch->AddVertex(&last);
    }
    if (pi->mbSortedRendering)
    {
        batch->Render(false, 4);
    }
    if (CParticleFoR* f = p->mpFoR)
    {
        // The records were used by ProcessParticle; clearing them here stops them being replayed.
        f->miNumPathRecords = 0;
    }
}

// Fields.

std::span<const TFieldRow<CPDTrail>> CPDTrail::Rows()
{
    using R = TFieldRow<CPDTrail>;
    using T = CPDTrail;
    static constexpr R rows[] = {
        R::Int(eTokBlend_Mode, &T::Blend_Mode),
        R::Custom(eTokShader_name),
        R::Custom(eTokTechnique_name),
        R::Custom(eTokShader_params),
        R::Custom(eTokTexture),
        R::Float(eTokWidth, &T::Width),
        R::Float(eTokStart_Width, &T::Start_Width),
        R::Int(eTokNum_Points, &T::Num_Points),
        R::Reference(eTokColour_Range, &T::Colour_Range),
        R::Float(eTokWiggle_Factor, &T::Wiggle_Factor),
        R::Float(eTokDisperse_Rate, &T::Disperse_Rate),
        R::Float(eTokGravityScalar, &T::GravityScalar),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokTaper_Start, &T::Taper_Start),
        R::Int(eTokWidth_With_Life, &T::Width_With_Life),
        R::Int(eTokType, &T::Type),
        R::Reference(eTokImpact_Spawnee, &T::Impact_Spawnee),
        R::Int(eTokTransmit_FoR, &T::Transmit_FoR),
        R::Int(eTokFade_Point, &T::Fade_Point),
        R::Int(eTokUse_Segment_Length, &T::Use_Segment_Length),
        R::Float(eTokSegmentLength, &T::SegmentLength),
        R::Int(eTokManual_Wiggle_Enabled, &T::Manual_Wiggle_Enabled),
        R::Number(eTokWiggle_Length, &T::Wiggle_Length),
        R::Number(eTokYaw_Length, &T::Yaw_Length),
        R::Int(eTokFlat, &T::Flat),
        R::Int(eTokFade_Tail, &T::Fade_Tail),
        R::Int(eTokTrail_Tile, &T::Trail_Tile),
        R::Int(eTokX_Frame_Num, &T::X_Frame_Num),
        R::Int(eTokX_Frame_Start, &T::X_Frame_Start),
        R::Int(eTokX_Frame_Count, &T::X_Frame_Count),
        R::Int(eTokY_Frame_Num, &T::Y_Frame_Num),
        R::Int(eTokY_Frame_Start, &T::Y_Frame_Start),
        R::Int(eTokY_Frame_Count, &T::Y_Frame_Count),
        R::Float(eTokAnim_Speed, &T::Anim_Speed),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
    };
    return rows;
}

void CPDTrail::BeginRead()
{
    muRenderModes = 1;
}

void CPDTrail::EndRead()
{
    // Frame counts are held at 1 or more. u spans the columns from start to start + count over
    // X_Frame_Num: 4 columns, start 1 and count 2 give 0.25 to 0.75. mVStep is the height of one
    // row.
    X_Frame_Count = X_Frame_Count < 1 ? 1 : X_Frame_Count;
    Y_Frame_Count = Y_Frame_Count < 1 ? 1 : Y_Frame_Count;
    mUStart = static_cast<float>(X_Frame_Start) / static_cast<float>(X_Frame_Num);
    mUEnd = static_cast<float>(X_Frame_Start + X_Frame_Count) / static_cast<float>(X_Frame_Num);
    mVStep = 1.0f / static_cast<float>(Y_Frame_Num);
}

bool CPDTrail::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    if (ReadOrderToken(*this, token, scratch))
    {
        return true;
    }
    switch (token)
    {
    case eTokGravity:
        // Any nonzero gravity value reads as a scalar of 0.1.
        GravityScalar = scratch.miInt != 0 ? 0.1f : 0.0f;
        return true;
    case eTokTexture_Number:
        // A value of -1 selects a single whole-texture frame. Any other number picks a cell on a
        // four-column grid, with 6 giving column 2, row 1, and leaves the frame counts unchanged.
        if (scratch.miInt == -1)
        {
            X_Frame_Num = 1;
            Y_Frame_Num = 1;
            X_Frame_Start = 0;
            Y_Frame_Start = 0;
        }
        else
        {
            X_Frame_Start = scratch.miInt % 4;
            Y_Frame_Start = scratch.miInt / 4;
        }
        return true;
    default:
        return ReadTextureToken(token, scratch);
    }
}

void CPDTrail::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    if (!WriteSortedToken(*this, archive, token))
    {
        WriteTextureToken(archive, token);
    }
}

void CPDTrail::CollectLinks(SLinks& links)
{
    links.Add(Colour_Range);
    links.Add(Impact_Spawnee);
    links.Add(Wiggle_Length);
    links.Add(Yaw_Length);
}

unsigned int CPDTrail::PropagateRenderModesFromLeaves()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // ORs in the render modes of the colour range and the spawnee; when the guard is not
        // entered, only the current modes are returned.
        muRenderModes |= RenderModesOf(Colour_Range) | RenderModesOf(Impact_Spawnee);
    }
    return muRenderModes;
}

void CPDTrail::forceSortOrderRecursive(int order)
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // Sets the order here and passes it on to both referenced descriptors.
        Render_Order = order;
        ForceSortOrder(Colour_Range, order);
        ForceSortOrder(Impact_Spawnee, order);
    }
}

void CPDTrail::setRenderInReflectionRecursive()
{
    const CWalkGuard guard(*this);
    if (guard.Entered())
    {
        // Flags this descriptor and both referenced descriptors for rendering in reflections.
        muFlags2 |= kPDFlag2RenderInReflection;
        SetRenderInReflection(Colour_Range);
        SetRenderInReflection(Impact_Spawnee);
    }
}
