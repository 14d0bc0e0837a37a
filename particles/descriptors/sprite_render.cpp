// Drawing sprite particles: one at a time for the depth-sorted path, and a
// descriptor's particles at once for the batch path. Both build each quad in
// the particle's own render details, so drawing allocates nothing.

#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/pompom_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include <cstdint>
#include <numbers>

namespace
{
// Descriptor IDs tested with GetID: an emitter parent can exempt its sprites from the frame turn,
// and a pompom source supplies a tinting colour range.
constexpr int kEmitterId = 2;
constexpr int kPomPomId = 15;

// The slot is matched against the frame number modulo 16, so a particle's visibility is normally
// retested once every 16 frames, and its stored view bit is reused in between; bit 64 asks for a
// retest at the next chance.
constexpr int kSlotMask = 15;
constexpr int kMainViewBit = 16;
constexpr int kOtherViewBit = 32;
constexpr int kTestNextBit = 64;

constexpr int kFacingFade = 5;
constexpr int kStreak = 6;
constexpr int kGroundAligned = 7;

constexpr float kPi = std::numbers::pi_v<float>;

// The camera data of the per-particle path, fetched once a manager frame (and
// again for a new interface, whose camera the pointer must not outlive).
struct SSpriteRenderStatics
{
    int framenumber = -1;
    int currentFrame = 0;
    const CParticleInterface* mpInterface = nullptr;
    const FTVector* vCamPos = nullptr;
    FTVector vCamDir{0.0f, 0.0f, 1.0f, 0.0f};
    FTVector screen_x{1.0f, 0.0f, 0.0f, 0.0f};
    FTVector screen_y{0.0f, 1.0f, 0.0f, 0.0f};
    int delay_counter = 0;
    int delay_mask = kMainViewBit;
};

constinit SSpriteRenderStatics gRenderStatics;

FTVector column(const FTMatrix& m, int j)
{
    return FTVector(m.m[0][j], m.m[1][j], m.m[2][j], 0.0f);
}

FTVector transformed(const FTMatrix& m, const FTVector& v)
{
    FTVector out;
    out.SetMul(m, v);
    out.w = 0.0f;
    return out;
}

float distanceSq(const FTVector& a, const FTVector& b)
{
    FTVector d;
    d.SetSub(a, b);
    return d.MagnitudeSq();
}

// The alpha factor, 0 to 255, of the remaining life, bent quadratically
// between 30 and 255. The batch path forms the reciprocal of the life in
// single precision, the per-particle path divides whole numbers.
std::int64_t lifeFade(int life, float remaining, bool floatReciprocal)
{
    // A life of 0 or less keeps 255, which the curve below maps back to 255 (x 225, 256 - 451 /
    // 226 = 255).
    std::int64_t fade = 255;
    if (life > 0)
    {
        // q is the reciprocal of the life in 16.16 fixed point, so fade is the remaining share of
        // life times 255; for life 100 with 50 remaining, q 655 gives 8351250 >> 16 = 127.
        const std::int64_t q =
            floatReciprocal ? FloatToInt(65536.0f * (1.0f / static_cast<float>(life))) : 65536 / life;
        fade = (q * 255 * FloatToInt(remaining)) >> 16;
        // Only a particle given far more life than its descriptor's gets
        // here; the bound keeps the square below from overflowing.
        fade = fade > (1 << 20) ? (1 << 20) : (fade < -(1 << 20) ? -(1 << 20) : fade);
    }
    // 51076 is 226 squared, so the curve climbs from 30 at x 0 to 256 at x 226; continuing the
    // example, x 97 gives 256 - 41667 / 226 = 72, and a fresh particle's 254 gives 253. Values up
    // to 30 stay as they are.
    if (fade > 30)
    {
        const std::int64_t x = fade - 30;
        fade = 256 - (51076 - x * x) / 226;
    }
    return fade;
}

// Tints the colour by the particle's ground light when its descriptor or its
// parent's lights it. A share above 100% is clamped into the byte.
void tintByLight(FTColour& c, const CParticle* p, bool batchForm)
{
    const CParticleDescriptor* own = p->mpDescriptor;
    const CParticleDescriptor* parent = p->mpParent != nullptr ? p->mpParent->mpDescriptor : nullptr;
    const bool ownLit = own != nullptr && own->Lighting_How != 0;
    const bool parentLit = parent != nullptr && parent->Lighting_How != 0;
    if (!ownLit && !parentLit)
    {
        return;
    }
    // The parent's percentage wins whenever the parent is lit, even if the particle's own
    // descriptor is lit too.
    const float m = parentLit ? parent->Mod_Percentage / 100.0f : own->Mod_Percentage / 100.0f;
    const std::uint32_t light = p->muLightColour;
    std::uint8_t* channels[3] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i)
    {
        // Channel i comes from bits 24 - 8i of the light word, red in the top byte, scaled so that
        // 127.5 is neutral and 255 doubles.
        const float l = static_cast<float>(light >> (24 - 8 * i) & 0xFFu) / 127.5f;
        const float ch = static_cast<float>(*channels[i]);
        // m blends the channel toward ch times l: m 0.5, ch 200 and light byte 255 give 100 + 200
        // = 300, clamped to 255; the two forms differ only in multiplication order.
        const float v = batchForm ? (1.0f - m) * ch + l * (m * ch) : (1.0f - m) * ch + m * l * ch;
        const std::int32_t lit = FloatToInt(v);
        *channels[i] = static_cast<std::uint8_t>(lit < 0 ? 0 : (lit > 255 ? 255 : lit));
    }
}

// Scales the colour by the pompom's colour range at the sprite's place along
// it.
void tintByPomPom(FTColour& c, CParticle* p)
{
    CParticle* source = p->mpPomPomSource;
    // Only a source whose descriptor has the pompom ID is cast; anything else leaves the colour
    // alone.
    if (source == nullptr || source->mpDescriptor == nullptr || source->mpDescriptor->GetID() != kPomPomId)
    {
        return;
    }
    CParticleDescriptor* range = static_cast<CPDPomPom*>(source->mpDescriptor)->pom_pom_colour_range;
    if (range == nullptr)
    {
        return;
    }
    FTColour tint;
    tint.setWhite();
    range->GetColour(p->mPomPomColourPos, tint, source);
    c.scale(tint);
}

// The large-particle and wrap-around factors, applied to alpha for blend
// class 1 and to red, green and blue for the others.
void applyAlphaFactors(FTColour& c, int blendClass, std::int64_t large, std::int64_t wrap)
{
    // Skipped when both factors are full, since 255 * 255 >> 8 would dim the colour to 254.
    if (large >= 255 && wrap >= 255)
    {
        return;
    }
    large = large < 0 ? 0 : large;
    wrap = wrap < 0 ? 0 : wrap;
    // The factors multiply on a 256 scale: large 128 and wrap 255 give 32640 >> 8 = 127; negative
    // factors are first raised to 0.
    const float k = static_cast<float>((large * wrap) >> 8);
    if (blendClass == 1)
    {
        c.scaleAlpha256(k);
    }
    else
    {
        c.scaleRGB256(k);
    }
}

// Blend class 1 draws unless transparent, classes 0 and 4 unless black; the
// others never draw on these paths.
bool blank(const FTColour& c, int blendClass)
{
    switch (blendClass)
    {
    case 1:
        return c.a == 0;
    case 0:
    case 4:
        return c.getIntRGB() == 0;
    default:
        return true;
    }
}

// The half-axes of the quad in orientation modes 1 to 3, in the particle's
// (possibly framed) orientation O, turned by angle radians.
bool localPlaneAxes(int mode, float angle, const FTMatrix& O, FTVector& a, FTVector& b)
{
    float s = 0.0f;
    float c = 1.0f;
    if (angle != 0.0f)
    {
        FastSinCos(angle, s, c);
    }
    switch (mode)
    {
    // At angle 0 the pairs are x and y for mode 1, x and z for mode 2, and minus z and y for mode
    // 3; the angle turns them within that plane.
    case 1:
        a = FTVector(c, -s, 0.0f, 0.0f);
        b = FTVector(s, c, 0.0f, 0.0f);
        break;
    case 2:
        a = FTVector(c, 0.0f, -s, 0.0f);
        b = FTVector(s, 0.0f, c, 0.0f);
        break;
    case 3:
        a = FTVector(0.0f, -s, -c, 0.0f);
        b = FTVector(0.0f, c, -s, 0.0f);
        break;
    default:
        return false;
    }
    a = transformed(O, a);
    b = transformed(O, b);
    return true;
}

bool rotatesFrame(const CParticleFoR* frame)
{
    return frame != nullptr && frame->mbOrientationSet != 0;
}

// Called after the geometry writes unit-size half-axes: scales them by the two radii and records
// the radii. FadeLargeParticles measures the scaled axes, so it must run after this.
void storeScaledAxes(SParticleRenderDetails& quad, float sx, float sy)
{
    quad.mSpriteAxes[1] *= sx;
    quad.mSpriteAxes[2] *= sy;
    quad.mSpriteAxes[1].w = 1.0f;
    quad.mSpriteAxes[2].w = 1.0f;
    quad.mSpriteAux[0] = sx;
    quad.mSpriteAux[1] = sy;
}

// The camera and view data of one batch call.
struct SBatchView
{
    FTVector mCamPos;
    FTMatrix mCamOrientation;
    FTVector mForward;
    FTVector mRight;
    FTVector mUp;
    int miSlot;
    int miViewBit;
    float mReciprocalLife;
};
} // namespace

// Per-particle path.

void CPDSimpleSprite::RenderParticle(CParticle* p)
{
    CParticleInterface* pi = CParticleInterface::mPI;
    if (!pi->mbSortedRendering)
    {
        return;
    }
    if (!animating_uvs_initialised)
    {
        init_animating_uvs();
    }
    SSpriteRenderStatics& s = gRenderStatics;
    s.currentFrame = PARTICLE_MANAGER.miFrameNumber;
    if (s.currentFrame != s.framenumber || s.mpInterface != pi)
    {
        s.vCamPos = &pi->GetCurrentCameraPos();
        const SPSBaseMatrix& o = pi->GetCurrentCameraOrientation();
        s.vCamDir = column(o, 2);
        s.screen_x = column(o, 0);
        s.screen_y = column(o, 1);
        s.delay_counter = s.currentFrame & kSlotMask;
        s.delay_mask = pi->GetCurrentViewport() != nullptr ? kOtherViewBit : kMainViewBit;
        s.framenumber = s.currentFrame;
        s.mpInterface = pi;
    }

    CParticleFoR* frame = p->mpFoR;
    const int rotates = rotatesFrame(frame) ? 1 : 0;
    FTVector offset = frame != nullptr ? frame->mRenderPos : ZERO_FTVector;
    if (!DetermineVisibility(p, frame, s.delay_counter, s.delay_mask, s.vCamPos, offset))
    {
        return;
    }
    const FTMatrix& R = frame != nullptr ? frame->mOrientation : FTMatrix::Identity;
    SParticleRenderDetails& quad = p->mRenderDetails;
    // The radii start as the particle's scale pair; Two_D and, in mode 5, CalcParticleColour
    // change them before storeScaledAxes applies them.
    quad.mSpriteAux[0] = p->mScale;
    quad.mSpriteAux[1] = p->mRenderScale;
    // Two_D multiplies both radii by the camera distance beyond 1, keeping on-screen size fixed:
    // at distance 10, radius 0.5 becomes 5. Such a sprite also always passes the size test.
    if (Two_D)
    {
        const float d2 = distanceSq(*s.vCamPos, p->mPos);
        if (d2 > 1.0f)
        {
            const float k = TSQRT(d2);
            quad.mSpriteAux[0] *= k;
            quad.mSpriteAux[1] *= k;
        }
    }
    FTVector& centre = quad.mSpriteAxes[0];
    centre = p->mPos;
    if (Position_From_Bottom)
    {
        centre.y = p->mPos.y + quad.mSpriteAux[1];
    }
    if (frame != nullptr)
    {
        // Snap_To_Ground drops the frame offset's height; the batch path has no such step.
        if (Snap_To_Ground)
        {
            offset.y = 0.0f;
        }
        const CParticle* parent = p->mpParent;
        const bool placedAtCreation =
            parent != nullptr && parent->mpDescriptor != nullptr &&
            parent->mpDescriptor->GetID() == kEmitterId &&
            static_cast<const CPDEmitter*>(parent->mpDescriptor)->Use_FoR_At_Creation;
        // A rotating frame turns the particle's position plus the frame's direction vector by its
        // orientation, unless the parent emitter has Use_FoR_At_Creation set; the offset is added
        // either way.
        if (rotates && !placedAtCreation)
        {
            FTVector shifted = centre;
            shifted += frame->mDirection;
            centre.SetMul(R, shifted);
        }
        centre += offset;
    }
    float f = 0.0f;
    // f is the used share of life: Life 100 with 25 left gives 0.75. For a positive Life it is
    // capped at 1, so an mLife of -2 gives 1, but it is never floored; Life 0 leaves f at 0.
    if (Life != 0)
    {
        const float life = static_cast<float>(Life);
        f = (life - p->mLife) / life;
        f = f > 1.0f ? 1.0f : f;
    }
    // Type 3 animates the four texture coordinates directly; other non-zero types pick the atlas
    // cell Texture_Number plus the whole part of mAccumulator; type 0 leaves the rectangle as it
    // is.
    if (Anim_Type == 3)
    {
        quad.mSpin = FTVector(TexUGenMin.GetVal(f, p), TexVGenMin.GetVal(f, p), TexUGenMax.GetVal(f, p),
                              TexVGenMax.GetVal(f, p));
    }
    else if (Anim_Type != 0)
    {
        AnimatedCellUVs(static_cast<long long>(Texture_Number) + FloatToInt(p->mAccumulator), Texture_Size,
                        quad.mSpin);
    }
    // Colour comes before geometry because mode 5 rewrites the radii there.
    CalcParticleColour(p, rotates, f, &R, s.vCamDir);
    // A streak of no width has no direction to measure its length in.
    if (Axis_Aligned == kStreak && quad.mSpriteAux[0] == 0.0f)
    {
        return;
    }
    CalcParticleGeometry(p, f, s.vCamPos, s.vCamDir, s.screen_x, s.screen_y, rotates, &R);
    storeScaledAxes(quad, quad.mSpriteAux[0], quad.mSpriteAux[1]);

    const int blendClass = ParticleBlendTypeRenderAs(Blend_Mode);
    // Both factors need the scaled axes, so they follow storeScaledAxes; the wrap factor applies
    // only with a box (above -1) and a positive band.
    const int large = Fade_Large_Particles ? FadeLargeParticles(p) : 255;
    const int wrap = Wrapping_Box > -1.0f && Wrapping_Box_Alpha_Band > 0.0f ? CalculateWrapAlpha(p) : 255;
    applyAlphaFactors(quad.mMeshColour, blendClass, large, wrap);
    if (blank(quad.mMeshColour, blendClass) || mpTexture == nullptr)
    {
        return;
    }
    mpTexture->Render(true, p->mpManagerNext != nullptr ? 32 : 4);
    if (p->mpLight != nullptr)
    {
        mpTexture->AddLitQuad(quad, p->mpLight);
    }
    else
    {
        mpTexture->AddQuad(quad);
    }
}

int CPDSimpleSprite::DetermineVisibility(CParticle* p, CParticleFoR* frame, int slot, int mask,
                                         const FTVector* camPos, const FTVector& frameOffset)
{
    if (p->mLife <= 0.0f && p->mLife != -2.0f)
    {
        return 0;
    }
    if (frame != nullptr && !frame->IsUpdateValid())
    {
        return 0;
    }
    const int word = p->miCount;
    // Outside its slot and without a retest request, the stored answer for this view is returned,
    // non-zero if the particle was last found visible.
    if ((word & kSlotMask) != slot && (word & kTestNextBit) == 0)
    {
        return word & mask;
    }
    FTVector position = p->mPos;
    if (frame != nullptr)
    {
        position += frameOffset;
    }
    float d2 = distanceSq(*camPos, position);
    d2 = d2 == 0.0f ? 0.001f : d2;
    // Visible while the radius product over squared distance exceeds 1 / (320 LOD_Bias)^2: radii
    // 0.5 and 0.5 with LOD_Bias 1 stay visible within distance 160, and LOD_Bias 2 doubles that to
    // 320.
    const bool visible =
        p->mScale * p->mRenderScale / d2 > 1.0f / (320.0f * (320.0f * LOD_Bias * LOD_Bias)) || Two_D != 0;
    if (visible)
    {
        // A visible result keeps any pending retest bit; only a hidden one clears it along with
        // the view bit.
        p->miCount = static_cast<std::int16_t>(word | mask);
        return 1;
    }
    p->miCount = static_cast<std::int16_t>(word & ~(mask | kTestNextBit));
    return 0;
}

void CPDSimpleSprite::CalcParticleColour(CParticle* p, int frameRotates, float lifeFraction,
                                         const FTMatrix* frameOrientation, const FTVector& viewDir)
{
    SParticleRenderDetails& quad = p->mRenderDetails;
    FTColour c;
    if (Colour_Range != nullptr)
    {
        Colour_Range->GetColour(lifeFraction, c, p);
    }
    else
    {
        c.setWhite();
    }
    tintByPomPom(c, p);
    const int blendClass = ParticleBlendTypeRenderAs(Blend_Mode);
    // Mode 5 scales both radii and the RGB by k, the dot product of the view direction with the
    // orientation's NegColumn1 direction, floored at 0, so a sprite turned away shrinks to
    // nothing.
    if (Axis_Aligned == kFacingFade)
    {
        const FTMatrix O = frameRotates && frameOrientation != nullptr ? *frameOrientation * p->mOrientation
                                                                       : p->mOrientation;
        FTVector away;
        O.NegColumn1(away);
        float k = viewDir * away;
        k = k > 0.0f ? k : 0.0f;
        quad.mSpriteAux[0] = p->mScale * k;
        quad.mSpriteAux[1] = p->mRenderScale * k;
        c.scaleRGB(k);
    }
    if (Fade_Col)
    {
        // Blend class 0 folds the fade and alpha into RGB and zeroes alpha (fade 128 with alpha
        // 255 passes 127 to scaleRGB256); other classes scale alpha by the fade.
        const std::int64_t fade = lifeFade(Life, p->mLife, false);
        if (blendClass == 0)
        {
            c.scaleRGB256(static_cast<float>((fade * c.a) >> 8));
            c.a = 0;
        }
        else
        {
            c.scaleAlpha256(static_cast<float>(fade));
        }
    }
    else if (blendClass != 1)
    {
        c.scaleRGBwithAlpha();
        c.a = blendClass == 4 ? 255 : 0;
    }
    tintByLight(c, p, false);
    quad.mMeshColour = c;
}

void CPDSimpleSprite::CalcParticleGeometry(CParticle* p, float lifeFraction, const FTVector* camPos,
                                           const FTVector& viewDir, const FTVector& screenX,
                                           const FTVector& screenY, int frameRotates,
                                           const FTMatrix* frameOrientation)
{
    SParticleRenderDetails& quad = p->mRenderDetails;
    FTVector& A = quad.mSpriteAxes[1];
    FTVector& B = quad.mSpriteAxes[2];
    const bool framed = frameRotates && frameOrientation != nullptr;
    switch (Axis_Aligned)
    {
    // The Rotation value is used as radians here, whereas the default case multiplies it by pi.
    case 1:
    case 2:
    case 3:
    {
        const FTMatrix M = framed ? *frameOrientation * p->mOrientation : p->mOrientation;
        localPlaneAxes(Axis_Aligned, Rotation.GetVal(lifeFraction, p), M, A, B);
        return;
    }
    case 4:
    {
        FTVector d;
        d.SetSub(quad.mSpriteAxes[0], *camPos);
        // Once the radius sum over distance exceeds 0.125 (inside distance 8 for radii summing to
        // 1), A becomes minus the part of d across the view direction, normalised, and B is A
        // cross the view direction.
        if (d.OneOverMagnitude() * (p->mScale + p->mRenderScale) > 0.125f)
        {
            A.SetMul(viewDir, d * viewDir);
            A -= d;
            A.ApproxNormalise();
            B.SetCrossProduct(A, viewDir);
            return;
        }
        A = screenX;
        B = screenY;
        return;
    }
    case kStreak:
    {
        // The streak runs along the particle's Y axis for Length, turned by a rotating frame; B is
        // A cross the view direction, normalised unless it is under 0.001 long.
        const float length = Length.GetVal(lifeFraction, p);
        A = transformed(p->mOrientation, FTVector(0.0f, 1.0f, 0.0f, 0.0f));
        A *= length;
        if (framed)
        {
            A = transformed(*frameOrientation, A);
        }
        B.SetCrossProduct(A, viewDir);
        const float width = B.Magnitude();
        if (width > 0.001f)
        {
            B /= width;
        }
        FTVector half;
        half.SetMul(A, 0.5f);
        quad.mSpriteAxes[0] += half;
        // A is divided by the radius so that storeScaledAxes's multiply leaves it at its full
        // Length vector while B is scaled to the radius; RenderParticle returns before this point
        // when the radius is 0.
        if (quad.mSpriteAux[0] != 0.0f)
        {
            A /= quad.mSpriteAux[0];
        }
        return;
    }
    case kGroundAligned:
        // Mode 7 lies in the particle orientation's X-Z plane, along minus X and minus Z, with no
        // frame turn or Rotation.
        A = transformed(p->mOrientation, FTVector(-1.0f, 0.0f, 0.0f, 0.0f));
        B = transformed(p->mOrientation, FTVector(0.0f, 0.0f, -1.0f, 0.0f));
        return;
    default:
    {
        // The rotation is in half-turns about the view direction, so 0.5 is a quarter turn; 0 uses
        // the screen axes as they are.
        const float r = Rotation.GetVal(lifeFraction, p);
        if (r == 0.0f)
        {
            A = screenX;
            B = screenY;
            return;
        }
        FTMatrix T;
        MatrixNewMakeGeneralAxisRotationFast(T, viewDir, kPi * r);
        A = transformed(T, screenX);
        B = transformed(T, screenY);
        return;
    }
    }
}

int CPDSimpleSprite::FadeLargeParticles(CParticle* p)
{
    // e estimates one over the camera distance; at or nearer than the smallest square the particle
    // gets 0, fully faded, and the negated test also catches a non-number.
    const float d2 = PARTICLE_MANAGER.GetDistFromCameraSq(p);
    const float e = d2 == 0.0f || d2 <= kSmallestSquare ? 0.0f : ReciprocalSqrtEstimate(d2);
    if (!(e > 0.0f))
    {
        return 0;
    }
    const SParticleRenderDetails& quad = p->mRenderDetails;
    // The size is the quad's half-diagonal from the scaled axes, so this must follow
    // storeScaledAxes.
    const float size = TSQRT(quad.mSpriteAxes[1].MagnitudeSq() + quad.mSpriteAxes[2].MagnitudeSq());
    const float ratio = e * size;
    if (ratio <= Min_Fade_Out)
    {
        return 255;
    }
    if (ratio > Max_Fade_Out)
    {
        return 0;
    }
    // Linear between the two bounds: Min 0.3, Max 0.5 and ratio 0.4 give 255.99 * 0.1 / 0.2, about
    // 128.
    return FloatToInt(255.99f * (Max_Fade_Out - ratio) / (Max_Fade_Out - Min_Fade_Out));
}

// Batch path.

namespace
{
// Builds the quad of one particle of the sprite in its render details.
// False when the particle is not drawn: dying, in a stale frame, too small,
// or a streak of no width.
bool buildBatchQuad(CPDSimpleSprite& sprite, CParticle* p, const SBatchView& view, bool stripForm)
{
    CParticleFoR* frame = p->mpFoR;
    const bool rotated = rotatesFrame(frame);
    // The batch path uses the frame's interpolated position and orientation, where the
    // per-particle path uses mRenderPos and mOrientation.
    const FTVector framePos = frame != nullptr ? frame->GetInterpolatedPos() : ZERO_FTVector;
    const FTMatrix& frameOrientation =
        frame != nullptr ? frame->GetInterpolatedOrientation() : FTMatrix::Identity;

    if (!(p->mLife > 0.0f || p->mLife == -2.0f))
    {
        return false;
    }
    if (frame != nullptr && !frame->IsUpdateValid())
    {
        return false;
    }
    FTVector world = p->mPos;
    if (frame != nullptr)
    {
        world += framePos;
    }
    const int word = p->miCount;
    // The same slot test and size threshold as DetermineVisibility, written inline; here both
    // outcomes clear the retest bit.
    if ((word & kSlotMask) == view.miSlot || (word & kTestNextBit) != 0)
    {
        float d2 = distanceSq(view.mCamPos, world);
        d2 = d2 == 0.0f ? 0.001f : d2;
        const bool visible = p->mScale * p->mRenderScale / d2 >
                                 1.0f / (320.0f * (320.0f * sprite.LOD_Bias * sprite.LOD_Bias)) ||
                             sprite.Two_D != 0;
        const int cleared = word & ~(view.miViewBit | kTestNextBit);
        p->miCount = static_cast<std::int16_t>(visible ? cleared | view.miViewBit : cleared);
    }
    if ((p->miCount & view.miViewBit) == 0)
    {
        return false;
    }

    float sx = p->mScale;
    float sy = p->mRenderScale;
    if (sprite.Two_D)
    {
        const float d2 = distanceSq(view.mCamPos, p->mPos);
        if (d2 > 1.0f)
        {
            const float k = TSQRT(d2);
            sx *= k;
            sy *= k;
        }
    }
    SParticleRenderDetails& quad = p->mRenderDetails;
    FTVector& centre = quad.mSpriteAxes[0];
    centre = p->mPos;
    if (sprite.Position_From_Bottom)
    {
        centre.y += sy;
    }
    // Unlike the per-particle path, there is no Snap_To_Ground step and no emitter exemption: a
    // rotating frame always turns the centre.
    if (frame != nullptr)
    {
        if (rotated)
        {
            FTVector shifted = centre;
            shifted += frame->mDirection;
            centre.SetMul(frameOrientation, shifted);
        }
        centre += framePos;
    }
    // Every non-zero Anim_Type picks an atlas cell here; type 3's generated rectangle exists only
    // on the per-particle path.
    if (sprite.Anim_Type != 0)
    {
        AnimatedCellUVs(static_cast<long long>(sprite.Texture_Number) + FloatToInt(p->mAccumulator),
                        sprite.Texture_Size, quad.mSpin);
    }

    const float life = static_cast<float>(sprite.Life);
    FTColour c;
    if (sprite.Colour_Range != nullptr)
    {
        // Uses the precomputed reciprocal and is not capped at 1; Life 0 gives 1 here, where the
        // per-particle path uses 0.
        const float t = sprite.Life == 0 ? 1.0f : (life - p->mLife) * view.mReciprocalLife;
        sprite.Colour_Range->GetColour(t, c, p);
    }
    else
    {
        c.setWhite();
    }
    tintByPomPom(c, p);
    if (sprite.Axis_Aligned == kFacingFade)
    {
        const FTMatrix O = rotated ? frameOrientation * p->mOrientation : p->mOrientation;
        FTVector away;
        O.NegColumn1(away);
        float k = away * view.mForward;
        k = k > 0.0f ? k : 0.0f;
        sx = p->mScale * k;
        sy = p->mRenderScale * k;
        c.scaleRGB(k);
    }
    // Only this path fades near the camera: with View_Fade_Dist 10, a particle 4 away keeps 0.4 of
    // its alpha.
    if (sprite.View_Fade_Dist > 0.0f)
    {
        const float distance = TSQRT(distanceSq(view.mCamPos, world));
        if (distance < sprite.View_Fade_Dist)
        {
            c.scaleAlpha(distance / sprite.View_Fade_Dist);
        }
    }
    const int blendClass = ParticleBlendTypeRenderAs(sprite.Blend_Mode);
    if (sprite.Fade_Col)
    {
        const std::int64_t fade = lifeFade(sprite.Life, p->mLife, true);
        const std::int64_t faded = (fade * c.a) >> 8;
        // The quad form matches CalcParticleColour; the strip form chooses by raw Blend_Mode: 0
        // scales RGB by the faded alpha and keeps alpha, 2 does that and sets alpha from
        // makealpha, and any other writes the faded alpha directly.
        if (!stripForm)
        {
            if (blendClass == 0)
            {
                c.scaleRGB256(static_cast<float>(faded));
                c.a = 0;
            }
            else
            {
                c.scaleAlpha256(static_cast<float>(fade));
            }
        }
        else if (sprite.Blend_Mode == 0)
        {
            c.scaleRGB256(static_cast<float>(faded));
        }
        else if (sprite.Blend_Mode == 2)
        {
            c.scaleRGB256(static_cast<float>(faded));
            c.a = static_cast<std::uint8_t>(makealpha(static_cast<int>(faded)));
        }
        else
        {
            c.a = static_cast<std::uint8_t>(faded);
        }
    }
    else if (!stripForm ? blendClass != 1 : sprite.Blend_Mode != 1)
    {
        c.scaleRGBwithAlpha();
        c.a = !stripForm && blendClass == 4 ? 255 : 0;
    }
    tintByLight(c, p, true);
    quad.mMeshColour = c;

    // One value serves as the streak length or the rotation angle, read through the overload
    // taking remaining life and total life; modes 4 and 7 ignore it.
    const float angle =
        (sprite.Axis_Aligned == kStreak ? sprite.Length : sprite.Rotation).GetVal(p->mLife, life, p);
    FTVector& a1 = quad.mSpriteAxes[1];
    FTVector& a2 = quad.mSpriteAxes[2];
    switch (sprite.Axis_Aligned)
    {
    case 1:
    case 2:
    case 3:
        localPlaneAxes(sprite.Axis_Aligned, angle,
                       rotated ? frameOrientation * p->mOrientation : p->mOrientation, a1, a2);
        break;
    case 4:
    {
        FTVector d;
        d.SetSub(centre, view.mCamPos);
        if (d.OneOverMagnitude() * (p->mScale + p->mRenderScale) > 0.125f)
        {
            a1.SetMul(view.mForward, d * view.mForward);
            a1 -= d;
            a1.ApproxNormalise();
            a2.SetCrossProduct(a1, view.mForward);
        }
        else
        {
            a1 = view.mRight;
            a2 = view.mUp;
        }
        break;
    }
    case kStreak:
    {
        // A streak of no width has no direction to measure its length in.
        if (sx == 0.0f)
        {
            return false;
        }
        a1 = transformed(p->mOrientation, FTVector(0.0f, 1.0f, 0.0f, 0.0f));
        a1 *= angle;
        if (rotated)
        {
            a1 = transformed(frameOrientation, a1);
        }
        a2.SetCrossProduct(a1, view.mForward);
        const float width = a2.Magnitude();
        if (width > 0.001f)
        {
            a2 /= width;
        }
        FTVector half;
        half.SetMul(a1, 0.5f);
        centre += half;
        a1 /= sx;
        break;
    }
    case kGroundAligned:
        a1 = transformed(p->mOrientation, FTVector(-1.0f, 0.0f, 0.0f, 0.0f));
        a2 = transformed(p->mOrientation, FTVector(0.0f, 0.0f, -1.0f, 0.0f));
        break;
    default:
        if (angle == 0.0f)
        {
            a1 = view.mRight;
            a2 = view.mUp;
        }
        else
        {
            FTMatrix R;
            R.NewMakeGeneralAxisRotationF(view.mForward, kPi * angle);
            a1 = transformed(R, view.mRight);
            a2 = transformed(R, view.mUp);
        }
        break;
    }
    storeScaledAxes(quad, sx, sy);
    return true;
}

SBatchView batchView(const CPDSimpleSprite& sprite)
{
    CParticleInterface* pi = CParticleInterface::mPI;
    SBatchView view;
    view.mCamPos = pi->GetCurrentCameraPos();
    view.mCamOrientation = pi->GetCurrentCameraOrientation();
    // Transforming unit z picks column 2, the same view direction the per-particle path reads;
    // nothing here is cached between calls.
    view.mForward = transformed(view.mCamOrientation, FTVector(0.0f, 0.0f, 1.0f, 0.0f));
    view.mRight = column(view.mCamOrientation, 0);
    view.mUp = column(view.mCamOrientation, 1);
    view.miSlot = PARTICLE_MANAGER.miFrameNumber & kSlotMask;
    view.miViewBit = pi->GetCurrentViewport() != nullptr ? kOtherViewBit : kMainViewBit;
    view.mReciprocalLife = sprite.Life == 0 ? 0.0f : 1.0f / static_cast<float>(sprite.Life);
    return view;
}
} // namespace

void CPDSimpleSprite::BatchRenderParticles(bool, CParticle* first, CParticle*& resume)
{
    resume = nullptr;
    if (mpTexture == nullptr)
    {
        return;
    }
    CPSExtraShaderParams* params = first != nullptr ? first->GetExtraShaderParams() : nullptr;
    const SBatchView view = batchView(*this);
    const int blendClass = ParticleBlendTypeRenderAs(Blend_Mode);
    CParticleInterface* pi = CParticleInterface::mPI;
    for (CParticle* p = first; p != nullptr; p = p->mpNext)
    {
        // The run ends at the first particle whose extra shader parameters differ from first's,
        // compared by pointer; the caller resumes from there.
        if (p->GetExtraShaderParams() != params)
        {
            resume = p;
            return;
        }
        pi->Prefetch(p->mpNext);
        if (!buildBatchQuad(*this, p, view, false))
        {
            continue;
        }
        SParticleRenderDetails& quad = p->mRenderDetails;
        const int large = Fade_Large_Particles ? FadeLargeParticles(p) : 255;
        const int wrap = Wrapping_Box > -1.0f && Wrapping_Box_Alpha_Band > 0.0f ? CalculateWrapAlpha(p) : 255;
        applyAlphaFactors(quad.mMeshColour, blendClass, large, wrap);
        if (blank(quad.mMeshColour, blendClass))
        {
            continue;
        }
        mpTexture->Render(true, 4);
        if (p->mpLight != nullptr)
        {
            mpTexture->AddLitQuad(quad, p->mpLight);
        }
        else
        {
            mpTexture->AddQuad(quad);
        }
    }
}

void CPDSimpleSprite::BatchRenderParticles(bool living)
{
    if (mpTexture != nullptr)
    {
        BatchRenderParticles2(living);
    }
}

void CPDSimpleSprite::BatchRenderParticles2(bool)
{
    if (mpTexture == nullptr)
    {
        return;
    }
    const SBatchView view = batchView(*this);
    CParticleInterface* pi = CParticleInterface::mPI;
    // Strip form walks every particle from mpFirstParticle with no shader-parameter runs, and
    // applies neither the large-particle factor, nor the wrap factor, nor the blank test.
    for (CParticle* p = mpFirstParticle; p != nullptr; p = p->mpNext)
    {
        pi->Prefetch(p->mpNext);
        if (!buildBatchQuad(*this, p, view, true))
        {
            continue;
        }
        SPSVertex corner[4];
        // Each visible particle becomes its own four-vertex strip, every corner carrying the
        // packed ARGB colour.
        QuadCorners(p->mRenderDetails, corner);
        const std::uint32_t colour = p->mRenderDetails.mMeshColour.getIntARGB();
        mpTexture->StartStrip();
        for (SPSVertex& v : corner)
        {
            v.colour = colour;
            mpTexture->AddVertex(&v);
        }
        mpTexture->EndStrip();
    }
}
