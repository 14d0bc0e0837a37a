// A sprite's particles outside drawing: set-up, the per-step update on both
// paths, the size cull of new particles, the wrap-around box, the ground
// alignment of orientation mode 7 and the atlas cells.

#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/pompom_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include "foundation/maths/random.h"

#include <cmath>
#include <cstdint>

// Keeps sprite particles up to date between draws. InitParticle seeds a new particle's radii,
// start frame and atlas cell. After that, each step either ProcessParticle handles one particle or
// BatchProcessParticles does the same work in separate passes over the particles present when the
// pass began. Both paths rebuild the radii from the curves scaled linearly over life, then apply
// gravity, damping, the box wrap, the modifier and the frame advance; the batch path also adds the
// impulse curves and pom-pom scaling. Atlas cell rectangles come from layoutOf, either cached in a
// table filled on first use or computed directly.
constinit float animating_uvs[5][64][4] = {};
// Set by init_animating_uvs only after every entry is written, and checked by AnimatedCellUVs so
// the table is filled on the first lookup.
constinit bool animating_uvs_initialised = false;

namespace
{
// Descriptor ID that wrapRelative treats as an emitter parent.
constexpr int kEmitterId = 2;
// Descriptor ID whose radius curve scales a sprite's radii in the batch path.
constexpr int kPomPomId = 15;
// Axis_Aligned value for which OrientateSprite does anything.
constexpr int kGroundAligned = 7;
// The size test's scale: a sprite of radius r at distance d covers about
// (320 r / d)^2 units of the screen.
constexpr float kScreenScale = 320.0f;

// An atlas grid of mCells by mCells cells. mShift is log2 of mCells, so cell >> mShift gives the
// row and cell & (mCells - 1) the column, and mCellSize is 1 / mCells.
struct SLayout
{
    int mCells;
    int mShift;
    float mCellSize;
};

// Codes 1 to 4 give grids of 8, 4, 2 and 1 cells a side; 0 and every other value give 16.
SLayout layoutOf(int code)
{
    switch (code)
    {
    case 1:
        return {8, 3, 0.125f};
    case 2:
        return {4, 2, 0.25f};
    case 3:
        return {2, 1, 0.5f};
    case 4:
        return {1, 0, 1.0f};
    default:
        return {16, 4, 0.0625f};
    }
}

// The radius at the particle's age: r at birth moving linearly to
// finalFactor * r at death.
float lifeRadius(float r, float finalFactor, int life, float remaining)
{
    // A zero life would divide by zero below, so the radius stays at its birth value.
    if (life == 0)
    {
        return r;
    }
    const float total = static_cast<float>(life);
    // Example: r 2, finalFactor 0.5, life 10, remaining 4 gives 2 + (1 - 2) * 6 / 10 = 1.4.
    return r + (finalFactor * r - r) * (total - remaining) / total;
}

// The frames of the animation after the first, formed wide: the two ends come
// from the file.
float framesAfterFirst(const CPDSimpleSprite& sprite)
{
    // Subtracting in 64 bits keeps the difference from overflowing int before it becomes a float.
    return static_cast<float>(static_cast<std::int64_t>(sprite.End_Frame) - sprite.Texture_Number);
}

void advanceFrame(const CPDSimpleSprite& sprite, CParticle* p, float step)
{
    p->mAccumulator += sprite.Anim_Speed * step;
    // The accumulator is the frame offset from Texture_Number; reaching the frame count snaps it
    // to 0 and drops any overshoot. Example: Texture_Number 4 and End_Frame 7 give 3, so offsets
    // from 0 up to just under 3 are kept.
    if (p->mAccumulator >= framesAfterFirst(sprite))
    {
        p->mAccumulator = 0.0f;
    }
}

bool animates(const CPDSimpleSprite& sprite)
{
    // Anim_Type 0 and 3 hold the frame still; every other value advances it.
    return sprite.Anim_Type != 0 && sprite.Anim_Type != 3;
}

// Makes v unit length when it has a length.
void normalise(FTVector& v)
{
    const float length = TSQRT(v.MagnitudeSq());
    // A zero vector is left unchanged rather than divided by zero.
    if (length != 0.0f)
    {
        v *= 1.0f / length;
    }
}

// Walks the particles of the descriptor that were there when the processing
// pass began, last first: those made during the pass had their first step.
template <class F> void forEachAtPassStart(CParticleDescriptor& pd, F&& f)
{
    CParticleInterface* pi = CParticleInterface::mPI;
    for (CParticle* p = pd.mpLastAtPassStart; p != nullptr;)
    {
        // The previous link is read before f runs, so f may change p's links without changing
        // which particle is visited next.
        CParticle* previous = p->mpPrev;
        pi->Prefetch(previous);
        f(p);
        p = previous;
    }
}
} // namespace

void AnimatedCellUVs(long long cell, int layout, FTVector& out)
{
    // Cells 0 to 63 with a layout code of 0 to 4 come from the cached table; any other input is
    // computed directly from the same grid.
    if (cell >= 0 && cell < 64 && layout >= 0 && layout <= 4)
    {
        if (!animating_uvs_initialised)
        {
            init_animating_uvs();
        }
        const float* uv = animating_uvs[layout][cell];
        out = FTVector(uv[0], uv[1], uv[2], uv[3]);
        return;
    }
    const SLayout l = layoutOf(layout);
    // Example: layout 1 (8 cells a side) and cell 19 give column 3 and row 2, so out is (0.375,
    // 0.25, 0.5, 0.375).
    const float u0 = static_cast<float>(cell & (l.mCells - 1)) / static_cast<float>(l.mCells);
    const float v0 = static_cast<float>(cell >> l.mShift) / static_cast<float>(l.mCells);
    out =
        FTVector(u0, v0, u0 + 1.0f / static_cast<float>(l.mCells), v0 + 1.0f / static_cast<float>(l.mCells));
}

void init_animating_uvs()
{
    for (int code = 0; code <= 4; ++code)
    {
        const SLayout l = layoutOf(code);
        for (int i = 0; i < 64; ++i)
        {
            float* uv = animating_uvs[code][i];
            // Multiplying by mCellSize gives the same values as dividing by mCells does elsewhere,
            // because every cell count is a power of two.
            uv[0] = static_cast<float>(i & (l.mCells - 1)) * l.mCellSize;
            uv[1] = static_cast<float>(i >> l.mShift) * l.mCellSize;
            uv[2] = uv[0] + l.mCellSize;
            uv[3] = uv[1] + l.mCellSize;
        }
    }
    animating_uvs_initialised = true;
}

void CPDSimpleSprite::EvaluateUVs(int cell, int layout)
{
    // With no texture, or for cell -1, the sprite uses the whole texture.
    if (mpTexture == nullptr || cell == -1)
    {
        mUVs = FTVector(0.0f, 0.0f, 1.0f, 1.0f);
        return;
    }
    const SLayout l = layoutOf(layout);
    const float n = static_cast<float>(l.mCells);
    const float u0 = static_cast<float>(cell & (l.mCells - 1)) / n;
    const float v0 = static_cast<float>(cell >> l.mShift) / n;
    mUVs = FTVector(u0, v0, u0 + 1.0f / n, v0 + 1.0f / n);
}

void CPDSimpleSprite::InitParticle(CParticle* p)
{
    // mLife starts at Life and is the remaining life passed to lifeRadius, so the birth radii
    // below are the curves at age 0.
    p->mLife = static_cast<float>(Life);
    p->mScale = RadiusX.GetVal(0.0f, p);
    p->mRenderScale = RadiusY.GetVal(0.0f, p);
    p->mAccumulator = 0.0f;
    if (Random_Start_Frame)
    {
        const float half = (framesAfterFirst(*this) + 1.0f) * 0.5f;
        // r is uniform in -8192 to 8191, so the start offset spreads from 0 to just under 2 *
        // half. Example: 3 frames after the first gives half 2 and offsets from 0 to 3.9998.
        const int r = (FxRand() & 0x3FFF) - 8192;
        p->mAccumulator = half + (static_cast<float>(r) / 8192.0f) * half;
    }
    // The particle keeps the cell rectangle that EvaluateUVs last stored in mUVs.
    p->mRenderDetails.mSpin = mUVs;
    // The counter steps by 7 and 7 shares no factor with 16, so successive sprites cycle through
    // all sixteen values 64 to 79.
    p->miCount = static_cast<std::int16_t>((sprite_offset_counter & 15) + 64);
    // Wraps rather than overflows after two billion sprites.
    sprite_offset_counter = static_cast<int>(static_cast<unsigned int>(sprite_offset_counter) + 7u);
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

bool CPDSimpleSprite::ProcessParticle(CParticle* p)
{
    const float step = PARTICLE_MANAGER.GetCurrentSpeed();
    p->mScale =
        lifeRadius(RadiusX.GetVal(p->mLife, static_cast<float>(Life), p), Final_RadiusX, Life, p->mLife);
    p->mRenderScale =
        lifeRadius(RadiusY.GetVal(p->mLife, static_cast<float>(Life), p), Final_RadiusY, Life, p->mLife);
    if (GravityScalar != 0.0f)
    {
        // Scaling by the step keeps the pull per unit of time the same at any speed.
        p->mVelocity.y -= 0.25f * GravityScalar * step;
    }
    // Damping applies only when IsFirstFrame holds, not on every call.
    if (Velocity_Damp != 1.0f && PARTICLE_MANAGER.IsFirstFrame())
    {
        p->mVelocity *= Velocity_Damp;
    }
    if (Wrapping_Box > 0.0f)
    {
        DoParticleWrap(p);
    }
    if (Modifier != nullptr)
    {
        Modifier->ApplyToParticle(p);
    }
    if (animates(*this))
    {
        advanceFrame(*this, p, step);
    }
    return false;
}

void CPDSimpleSprite::BatchProcessParticles()
{
    // An empty list needs no pass.
    if (mpFirstParticle == nullptr)
    {
        return;
    }
    const float step = PARTICLE_MANAGER.GetCurrentSpeed();
    // Gravity and damping are worked out once for the whole pass; a damp of 1 makes the later
    // multiply change nothing.
    const float gravity = 0.25f * GravityScalar * step;
    const float damp = Velocity_Damp != 1.0f && PARTICLE_MANAGER.IsFirstFrame() ? Velocity_Damp : 1.0f;
    const SPSBaseMatrix& inverseCamera = CParticleInterface::mPI->GetCurrentInverseCameraOrientation();
    // The X impulse pushes along the x and z of the inverse camera orientation's first row and
    // leaves y alone.
    const float rightX = inverseCamera.m[0][0];
    const float rightZ = inverseCamera.m[0][2];
    const float life = static_cast<float>(Life);

    forEachAtPassStart(*this,
                       [&](CParticle* p)
                       {
                           float rx = RadiusX.GetVal(p->mLife, life, p);
                           float ry = RadiusY.GetVal(p->mLife, life, p);
                           // A pom-pom source scales both radii by its radius curve at the
                           // particle's colour position; a dead particle, or a source of another
                           // descriptor type, keeps a scale of 1.
                           if (CParticle* pompom = p->mpPomPomSource)
                           {
                               float s = 1.0f;
                               if (!p->mbDead && pompom->mpDescriptor != nullptr &&
                                   pompom->mpDescriptor->GetID() == kPomPomId)
                               {
                                   s = static_cast<const CPDPomPom*>(pompom->mpDescriptor)
                                           ->pom_pom_radius.GetVal(p->mPomPomColourPos, pompom);
                               }
                               rx *= s;
                               ry *= s;
                           }
                           p->mScale = lifeRadius(rx, Final_RadiusX, Life, p->mLife);
                           p->mRenderScale = lifeRadius(ry, Final_RadiusY, Life, p->mLife);
                           p->mVelocity.y -= gravity;
                           if (X_Impulse != nullptr)
                           {
                               const float push = X_Impulse->GetVal(p->mLife, life, p) * step;
                               p->mVelocity.x += push * rightX;
                               p->mVelocity.z += push * rightZ;
                           }
                           if (Y_Impulse != nullptr)
                           {
                               p->mVelocity.y += Y_Impulse->GetVal(p->mLife, life, p) * step;
                           }
                           p->mVelocity *= damp;
                       });
    // Wrap, modifier and frame advance run as their own passes after every velocity is updated, in
    // the same order as ProcessParticle.
    if (Wrapping_Box > 0.0f)
    {
        forEachAtPassStart(*this, [this](CParticle* p) { DoParticleWrap(p); });
    }
    if (Modifier != nullptr)
    {
        forEachAtPassStart(*this, [this](CParticle* p) { Modifier->ApplyToParticle(p); });
    }
    if (animates(*this))
    {
        forEachAtPassStart(*this, [this, step](CParticle* p) { advanceFrame(*this, p, step); });
    }
}

// Replays gravity, the Y impulse and damping on a copy of the vertical velocity and returns the
// change. Example: vy 2, gravity term 0.5, impulse 1 and damp 0.9 give (2 - 0.5 + 1) * 0.9 - 2 =
// 0.25.
float CPDSimpleSprite::GetVerticalAcceleration(CParticle* p)
{
    const float gravity = 0.25f * GravityScalar * PARTICLE_MANAGER.GetCurrentSpeed();
    const float damp = Velocity_Damp != 1.0f && PARTICLE_MANAGER.IsFirstFrame() ? Velocity_Damp : 1.0f;
    const float vy = p->mVelocity.y;
    float next = vy - gravity;
    if (Y_Impulse != nullptr)
    {
        next += Y_Impulse->GetVal(p->mLife, static_cast<float>(Life), p);
    }
    next *= damp;
    return next - vy;
}

void CPDSimpleSprite::CheckNeedsToExistAtAll(CParticle* p)
{
    // Particles in a frame of reference, and 2D sprites, are never culled here.
    if (p->mpFoR != nullptr || Two_D)
    {
        return;
    }
    const float distanceSq = PARTICLE_MANAGER.GetDistFromCameraSq(p->mPos);
    // A zero or NaN distance fails this test and keeps the particle.
    if (!(distanceSq > 0.0f))
    {
        return;
    }
    const float a = kScreenScale * (RadiusX.mValue * LOD_Bias);
    const float b = kScreenScale * (RadiusY.mValue * LOD_Bias);
    // Uses the curves' base values, not their values at the particle's age. Example: radii 1 and
    // LOD_Bias 1 give a * b = 102400, so the particle is culled beyond a distance of about 452.5.
    if (a * b < 0.5f * distanceSq)
    {
        DieInYourOwnTime(p);
    }
}

// Adds strength times the offset from centre to the velocity of each particle strictly inside
// radius, so the push grows with distance and points away from centre when strength is positive.
void CPDSimpleSprite::DynamicParticleForce(const SPSBaseVector& centre, float strength, float radius)
{
    CParticleInterface* pi = CParticleInterface::mPI;
    for (CParticle* p = mpFirstParticle; p != nullptr; p = p->mpNext)
    {
        pi->Prefetch(p->mpNext);
        FTVector offset;
        offset.SetSub(p->mPos, centre);
        if (offset.MagnitudeSq() < radius * radius)
        {
            offset *= strength;
            p->mVelocity += offset;
        }
    }
}

namespace
{
// The particle's position relative to the centre of its wrap-around box:
// the frame of an emitter parent that does not hand its frame on, else the
// origin of the particle's own space (also for such a parent without a
// frame).
FTVector wrapRelative(const CParticle* p)
{
    FTVector relative = p->mPos;
    const CParticle* parent = p->mpParent;
    if (parent != nullptr && parent->mpDescriptor != nullptr && parent->mpDescriptor->GetID() == kEmitterId &&
        static_cast<const CPDEmitter*>(parent->mpDescriptor)->Transmit_FoR == 0 && parent->mpFoR != nullptr)
    {
        relative -= parent->mpFoR->mPos;
    }
    return relative;
}
} // namespace

void CPDSimpleSprite::DoParticleWrap(CParticle* p)
{
    const float w = Wrapping_Box;
    const FTVector relative = wrapRelative(p);
    const float c[3] = {relative.x, relative.y, relative.z};
    float* coordinate[3] = {&p->mPos.x, &p->mPos.y, &p->mPos.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Shifts the coordinate by a whole number of box widths so the relative value lands in
        // [-w, w). Example: w 10 and c 23 give floor(33 / 20) = 1, a shift of -20, and a result of
        // 3; c -15 shifts by +20 to 5.
        if (c[axis] < -w || c[axis] > w)
        {
            *coordinate[axis] -= 2.0f * w * std::floor((c[axis] + w) / (2.0f * w));
        }
    }
}

int CPDSimpleSprite::CalculateWrapAlpha(CParticle* p)
{
    const float w = Wrapping_Box;
    const FTVector relative = wrapRelative(p);
    // The loop finds how close the nearest coordinate is to either face of the box; the +x face
    // only seeds the minimum.
    float nearest = std::fabs(w - relative.x);
    for (const float c : {relative.x, relative.y, relative.z})
    {
        nearest = std::fmin(nearest, std::fmin(std::fabs(w - c), std::fabs(w + c)));
    }
    const float band = Wrapping_Box_Alpha_Band * w;
    if (nearest >= band)
    {
        return 255;
    }
    // Fades linearly inside the band. Example: w 10 and band factor 0.2 give a band of 2, and
    // nearest 0.5 gives 63.99 before FloatToInt.
    return FloatToInt(255.99f * nearest / band);
}

void CPDSimpleSprite::OrientateSprite(CParticle* p)
{
    if (Axis_Aligned != kGroundAligned)
    {
        return;
    }
    const CParticleFoR* frame = p->mpFoR;
    SParticleRenderDetails& quad = p->mRenderDetails;
    // Both radii are stored with the axes for drawing.
    quad.mSpriteAux[0] = p->mScale;
    quad.mSpriteAux[1] = p->mRenderScale;
    FTVector& centre = quad.mSpriteAxes[0];
    centre = p->mPos;
    // The centre is raised by the vertical radius so the particle position marks the sprite's
    // bottom edge.
    if (Position_From_Bottom)
    {
        centre.y = p->mPos.y + p->mRenderScale;
    }
    // In a frame of reference, the centre is turned by the frame's orientation when one is set,
    // then moved by its render position.
    if (frame != nullptr)
    {
        if (frame->mbOrientationSet)
        {
            FTVector turned;
            turned.SetMul(frame->mOrientation, centre);
            centre.Set(turned.x, turned.y, turned.z);
        }
        centre += frame->mRenderPos;
    }
    FTVector& a1 = quad.mSpriteAxes[1];
    FTVector& a2 = quad.mSpriteAxes[2];
    // The axes are the orientation's -x and -z; w is cleared because they are directions, not
    // points.
    a1.SetMul(p->mOrientation, FTVector(-1.0f, 0.0f, 0.0f, 0.0f));
    a1.w = 0.0f;
    a2.SetMul(p->mOrientation, FTVector(0.0f, 0.0f, -1.0f, 0.0f));
    a2.w = 0.0f;

    SPSBaseVector ground = SPSBaseVector::ZERO_PSVECTOR;
    CParticleInterface::mPI->GroundCheck(p->mPos.x, p->mPos.z, nullptr, &ground, nullptr,
                                         static_cast<unsigned int>(Ground_Check_Param));
    // Three quad corners span edges e1 = -2 * a1 and e2 = 2 * a2, whose cross product is the
    // quad's current normal.
    FTVector k1 = centre;
    k1 -= a1;
    k1 += a2;
    FTVector k2 = centre;
    k2 += a1;
    k2 += a2;
    FTVector k3 = centre;
    k3 -= a1;
    k3 -= a2;
    FTVector e1;
    e1.SetSub(k1, k2);
    FTVector e2;
    e2.SetSub(k1, k3);
    FTVector normal;
    normal.SetCrossProduct(e1, e2);
    normalise(normal);
    FTVector n = ground;
    normalise(n);

    // Rounding can carry the cosine of two unit vectors past 1, where acos
    // has no value.
    double cosine = static_cast<double>(n * normal);
    cosine = cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine);
    const float angle = static_cast<float>(std::acos(cosine));
    FTVector axis;
    // The rotation turns about the axis perpendicular to both normals, by the angle between them.
    axis.SetCrossProduct(n, normal);
    normalise(axis);
    p->mOrientation.NewMakeGeneralAxisRotationF(axis, angle);
}
