// Procedural meshes: cylinders (tubes, cones, shock columns) along the local y
// axis and sphere patches (domes, shells, bands) about the local z axis, built
// ring by ring in the interface's two scratch buffers and joined into one
// strip in the batch.

#include "particles/descriptors/geometry/procedural_mesh_descriptor.h"

#include "particles/descriptors/geometry/frame_placement.h"
#include "particles/descriptors/geometry/order_fields.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"

#include "foundation/maths/random.h"

#include <cmath>
#include <utility>

namespace
{
// Values of Type. RenderParticle draws a cylinder for 0 and a sphere for 1, and draws no shape for
// any other value.
constexpr int kCylinder = 0;
constexpr int kSphere = 1;
constexpr int kFrameCounterWrap = 16384;

// ScreenSize returns this times size squared over the squared camera distance: size 1 at distance
// 320 gives 102400 / 102400 = 1.
constexpr float kScreenSizeScale = 102400.0f;
// Used in place of a squared distance of exactly 0, when the camera is at the particle, so the
// division stays finite.
constexpr float kZeroDistanceSq = 0.001f;
// A detail field of this value takes the interface's default.
constexpr float kDefaultDetail = -1.0f;
// Indices into the default detail parameters.
constexpr int kCylinderLevel2 = 1;
constexpr int kCylinderLevel1 = 2;
constexpr int kSphereLevel2 = 3;
constexpr int kSphereLevel1 = 4;
// The fewest rings and segments detail reduction leaves.
constexpr int kFewestPoints = 4;
// Fewer rings or segments than this have no surface (and would divide 0 by 0).
constexpr int kFewestDrawn = 2;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kHalfLight = 127.5f;

const FTColour kOpaqueWhite{255, 255, 255, 255};

// Counts of 4 or fewer come back unchanged. Larger ones are divided and held at no fewer than 4:
// 10 / 3 gives 3, which is raised to 4; 30 / 3 gives 10; 3 stays 3.
int reduced(int count, int divisor)
{
    if (count <= kFewestPoints)
    {
        return count;
    }
    const int fewer = count / divisor;
    return fewer > kFewestPoints ? fewer : kFewestPoints;
}

// Only a field equal to -1 reads the interface's default at index; any other value, 0 included, is
// used as it stands.
float detailOr(float field, int index)
{
    return field == kDefaultDetail ? CParticleInterface::mDefaultParticleLODParameters.mParams[index] : field;
}

std::uint8_t litChannel(std::uint8_t channel, float share, std::uint32_t light)
{
    const float c = static_cast<float>(channel);
    // Mixes the plain channel with the channel scaled by light / 127.5, weighted by share. Channel
    // 100, share 0.5 and light 255 give 50 + 0.5 * 100 * 2 = 150; a share of 0 leaves the channel
    // as it is.
    const int lit = FloatToInt((1.0f - share) * c + share * c * static_cast<float>(light) / kHalfLight);
    // A share above 1 (Mod_Percentage: over 100) can take a channel below 0.
    return static_cast<std::uint8_t>(lit > 255 ? 255 : (lit < 0 ? 0 : lit));
}

// What both shapes share for one particle: the life fraction, the colour over
// life, the ground light, the scratch rings and the batch.
struct SSurface
{
    CPDPMesh& mPD;
    CParticle* mpParticle;
    CParticleTexture* mpBatch;
    // mPosition and mOrientation refer to the caller's values, so a surface must not outlive the
    // render call that made it.
    const FTVector& mPosition;
    const FTMatrix& mOrientation;
    float mT = 0.0f;
    FTColour mOverLife = kOpaqueWhite;
    bool mbLit = false;
    float mLightShare = 0.0f;
    // Scratch rings from the interface, each holding one ring of points; Swap exchanges them after
    // every ring.
    SPSVertex* mpPrevious = nullptr;
    SPSVertex* mpCurrent = nullptr;
    int miBufferSize = 0;

    SSurface(CPDPMesh& pd, CParticle* p, const FTVector& position, const FTMatrix& orientation)
        : mPD(pd), mpParticle(p), mpBatch(pd.GetRenderTexture()), mPosition(position),
          mOrientation(orientation)
    {
        const float life = static_cast<float>(pd.Life);
        // With Life 0, mT stays 0. Otherwise mT is the share of life used: Life 100 and mLife 25
        // give 0.75. Only the top is clamped, so an mLife above Life gives a negative mT.
        if (pd.Life != 0)
        {
            mT = (life - p->mLife) / life;
            mT = mT > 1.0f ? 1.0f : mT;
        }
        const CParticleInterface* pi = CParticleInterface::mPI;
        mpPrevious = pi->mpTempVertices[0];
        mpCurrent = pi->mpTempVertices[1];
        miBufferSize = static_cast<int>(pi->GetTemporaryVertexBufferSize());
        const CParticleDescriptor* parent = p->mpParent != nullptr ? p->mpParent->mpDescriptor : nullptr;
        const bool parentLit = parent != nullptr && parent->Lighting_How != 0;
        // Lighting is on if this descriptor or the parent's descriptor lights. The share comes
        // from the parent whenever the parent lights, else from this descriptor.
        mbLit = pd.Lighting_How != 0 || parentLit;
        mLightShare = (parentLit ? parent->Mod_Percentage : pd.Mod_Percentage) / 100.0f;
    }

    // The screen size of a surface of this size at the particle.
    float ScreenSize(float size) const
    {
        FTVector away;
        away.SetSub(CParticleInterface::mPI->GetCurrentCameraPos(), mPosition);
        float distanceSq = away.MagnitudeSq();
        if (distanceSq == 0.0f)
        {
            distanceSq = kZeroDistanceSq;
        }
        return kScreenSizeScale * size * size / distanceSq;
    }

    // Evaluates the colour over life; false when rings of nA x nR points
    // cannot be drawn. nR is cut to what a scratch buffer holds.
    bool Prepare(int rings, int& segments)
    {
        if (mPD.Colour_Range2 != nullptr)
        {
            // mOverLife stays opaque white when no over-life range is set.
            mPD.Colour_Range2->GetColour(mT, mOverLife, mpParticle);
        }
        // Leaves room for segments + 1 points per ring with one slot spare.
        if (segments > miBufferSize - 2)
        {
            segments = miBufferSize - 2;
        }
        return mpBatch != nullptr && mpPrevious != nullptr && mpCurrent != nullptr && rings >= kFewestDrawn &&
               segments >= kFewestDrawn;
    }

    std::uint32_t RingColour(float a) const
    {
        FTColour c = mOverLife;
        if (mPD.Colour_Range != nullptr)
        {
            FTColour along;
            mPD.Colour_Range->GetColour(a, along, mpParticle);
            // The along-axis colour is multiplied by the over-life colour and divided by 256, so
            // two channels of 255 give 254.
            c.r = static_cast<std::uint8_t>(along.r * mOverLife.r / 256);
            c.g = static_cast<std::uint8_t>(along.g * mOverLife.g / 256);
            c.b = static_cast<std::uint8_t>(along.b * mOverLife.b / 256);
        }
        // Alpha is always 255, whatever either range returned.
        c.a = 255;
        if (mbLit)
        {
            // The light word's top byte scales blue, the next green, the next
            // red (unlike the sprite's order).
            const std::uint32_t light = mpParticle->muLightColour;
            c.b = litChannel(c.b, mLightShare, light >> 24);
            c.g = litChannel(c.g, mLightShare, (light >> 16) & 0xFFu);
            c.r = litChannel(c.r, mLightShare, (light >> 8) & 0xFFu);
        }
        return VertexColour(c);
    }

    // Point j of the current ring: local point placed in the world.
    void Put(int j, const FTVector& local, std::uint32_t colour, float u, float v)
    {
        FTVector world;
        // Rotates the local point by the orientation, then moves it to the particle's position.
        world.SetMul(mOrientation, local);
        world += mPosition;
        mpCurrent[j] = SPSVertex{world.x, world.y, world.z, colour, u, v};
    }

    // The band between the previous ring and the current one, joined to what
    // the batch holds by doubled first and last vertices; each tells the
    // batch before the vertices it adds when perPair is set, else once.
    void AddBand(int segments, bool perPair)
    {
        // The count handed to the batch before the band: 10 segments give 4 * 11 + 2 = 46.
        const int count = 4 * (segments + 1) + 2;
        mpBatch->Render(false, count);
        mpBatch->AddVertex(&mpPrevious[0]);
        for (int j = 0; j <= segments; ++j)
        {
            if (perPair)
            {
                mpBatch->Render(false, count);
            }
            mpBatch->AddVertex(&mpPrevious[j]);
            mpBatch->AddVertex(&mpCurrent[j]);
        }
        mpBatch->AddVertex(&mpCurrent[segments]);
    }

    // The ring just filled becomes the previous one, so the next ring overwrites the older buffer.
    void Swap() { std::swap(mpPrevious, mpCurrent); }
};
} // namespace

void CPDPMesh::InitParticle(CParticle* p)
{
    // mLife starts at Life and is what SSurface turns into the life fraction; mBirthTime records
    // the manager's time at creation.
    p->mLife = static_cast<float>(Life);
    p->mScale = 1.0f;
    p->mRenderScale = 1.0f;
    p->mBirthTime = PARTICLE_MANAGER.mTime;
}

bool CPDPMesh::ProcessParticle(CParticle*)
{
    // The counter is a descriptor member, so it advances once for every particle processed, not
    // once a frame. On passing 16384 it goes back to 1.
    if (++miFrameCounter > kFrameCounterWrap)
    {
        miFrameCounter -= kFrameCounterWrap;
    }
    return false;
}

void CPDPMesh::RenderParticle(CParticle* p)
{
    if (mpTexture == nullptr)
    {
        return;
    }
    FxSRand(static_cast<unsigned int>(miFrameCounter));
    FTVector position = p->mPos;
    FTMatrix orientation = p->mOrientation;
    // Copies are placed, so the particle's own position and orientation are left as they were.
    PlaceForDrawing(p->mpFoR, position, orientation);
    if (Type == kCylinder)
    {
        RenderCylinderPMesh(p, position, orientation);
    }
    else if (Type == kSphere)
    {
        RenderSpherePMesh(p, position, orientation);
    }
    // Runs after either shape, and also when Type matches neither.
    if (CParticleInterface::mPI->mbSortedRendering)
    {
        GetRenderTexture()->Render(false, 4);
    }
}

void CPDPMesh::RenderCylinderPMesh(CParticle* p, const FTVector& position, const FTMatrix& orientation)
{
    SSurface surface(*this, p, position, orientation);
    const float t = surface.mT;
    const float length = Cylinder_Length.GetVal(t, p);
    const float scale = Cylinder_Radius2.GetVal(t, p);
    // Half of the length plus the radius at mid-length, both taken as magnitudes: length 5, radius
    // 0.5 and scale 1 give 2.75.
    const float size = 0.5f * (std::fabs(length) + std::fabs(scale * Cylinder_Radius.GetVal(0.5f, p)));
    int rings = Cylinder_NumPtsAxial;
    int segments = Cylinder_NumPtsRadial;
    if (CParticleInterface::mDefaultParticleLODParameters.mbForceLowestLOD)
    {
        // Forced lowest detail sets both counts to 4, even when the fields ask for fewer.
        rings = segments = kFewestPoints;
    }
    else
    {
        const float s = surface.ScreenSize(size);
        // The level-2 threshold is tested first. Below it the divisor is 3; otherwise, below the
        // level-1 threshold it is 2; otherwise nothing is removed.
        const int divisor = s < detailOr(LOD_Level_2_Dist, kCylinderLevel2)   ? 3
                            : s < detailOr(LOD_Level_1_Dist, kCylinderLevel1) ? 2
                                                                              : 1;
        rings = reduced(rings, divisor);
        segments = reduced(segments, divisor);
    }
    if (!surface.Prepare(rings, segments))
    {
        return;
    }
    const float tu = Tile_U.GetVal(t, p);
    const float tv = Tile_V.GetVal(t, p);
    const float su = Scroll_U.GetVal(t, p);
    const float sv = Scroll_V.GetVal(t, p);
    for (int i = 0; i < rings; ++i)
    {
        // a runs from 0 at the first ring to 1 at the last; Prepare has ensured that rings - 1 is
        // at least 1.
        const float a = static_cast<float>(i) / static_cast<float>(rings - 1);
        float y = length * a;
        if (Cylinder_Centre)
        {
            // With Cylinder_Centre set, the tube spans -length / 2 to length / 2 instead of 0 to
            // length.
            y -= length / 2.0f;
        }
        const float r = scale * Cylinder_Radius.GetVal(a, p);
        const std::uint32_t colour = surface.RingColour(a);
        // Each ring has segments + 1 points. The last lies where the first does but carries the
        // full texture tile, so the texture wraps around without sharing a vertex.
        for (int j = 0; j <= segments; ++j)
        {
            const float around = static_cast<float>(j) / static_cast<float>(segments);
            float sine, cosine;
            FastSinCos(kTwoPi * static_cast<float>(j) / static_cast<float>(segments), sine, cosine);
            surface.Put(j, FTVector(r * sine, y, r * cosine, 0.0f), colour, sv + a * tv, su + around * tu);
        }
        if (i > 0)
        {
            // The first ring only fills the scratch buffer; each later ring joins the one before
            // it.
            surface.AddBand(segments, false);
        }
        surface.Swap();
    }
}

void CPDPMesh::RenderSpherePMesh(CParticle* p, const FTVector& position, const FTMatrix& orientation)
{
    SSurface surface(*this, p, position, orientation);
    const float t = surface.mT;
    const float radius = Sphere_RadiusTime.GetVal(t, p);
    int rings = Sphere_NumPtsAx;
    int segments = Sphere_NumPtsRad;
    if (CParticleInterface::mDefaultParticleLODParameters.mbForceLowestLOD)
    {
        rings = segments = kFewestPoints;
    }
    else
    {
        // A small sphere can be reduced by both steps.
        const float s = surface.ScreenSize(radius);
        // Both reductions can apply: 30 rings below both thresholds become 10, then 5.
        if (s < detailOr(LOD_Level_2_Dist, kSphereLevel2))
        {
            rings = reduced(rings, 3);
            segments = reduced(segments, 3);
        }
        if (s < detailOr(LOD_Level_1_Dist, kSphereLevel1))
        {
            rings = reduced(rings, 2);
            segments = reduced(segments, 2);
        }
    }
    if (!surface.Prepare(rings, segments))
    {
        return;
    }
    // Latitudes are in degrees and shifted down by 90, so the default range of 0 to 180 runs from
    // z = -radius to z = +radius.
    const float phi0 = Sphere_Latitude_Start.GetVal(t, p) * kDegreesToRadians - kPi / 2.0f;
    const float phi1 = Sphere_Latitude_End.GetVal(t, p) * kDegreesToRadians - kPi / 2.0f;
    const float lambda0 = Sphere_Longitude_Start.GetVal(t, p) * kDegreesToRadians;
    const float lambda1 = Sphere_Longitude_End.GetVal(t, p) * kDegreesToRadians;
    // Unlike the cylinder, rings here counts bands: the loop below builds rings + 1 rings of
    // points.
    const float dPhi = (phi1 - phi0) / static_cast<float>(rings);
    const float dLambda = (lambda1 - lambda0) / static_cast<float>(segments);
    const float tu = Tile_U.GetVal(t, p);
    const float tv = Tile_V.GetVal(t, p);
    const float su = Scroll_U.GetVal(t, p);
    const float sv = Scroll_V.GetVal(t, p);
    float phi = phi0;
    for (int i = 0; i <= rings; ++i)
    {
        const float a = static_cast<float>(i) / static_cast<float>(rings);
        const std::uint32_t colour = surface.RingColour(a);
        float sinPhi, cosPhi;
        FastSinCos(phi, sinPhi, cosPhi);
        float lambda = lambda0;
        for (int j = 0; j <= segments; ++j)
        {
            float sinLambda, cosLambda;
            FastSinCos(lambda, sinLambda, cosLambda);
            // x and y lie in the ring's plane, with longitude turning from +x towards -y; z
            // carries the latitude.
            const FTVector local(radius * cosPhi * cosLambda, -radius * cosPhi * sinLambda, radius * sinPhi,
                                 0.0f);
            const float around = static_cast<float>(j) / static_cast<float>(segments);
            surface.Put(j, local, colour, sv + a * tv, su + around * tu);
            lambda += dLambda;
        }
        if (i > 0)
        {
            // Unlike the cylinder, the sphere tells the batch before every pair of vertices.
            surface.AddBand(segments, true);
        }
        surface.Swap();
        phi += dPhi;
    }
}

// Fields.

std::span<const TFieldRow<CPDPMesh>> CPDPMesh::Rows()
{
    using R = TFieldRow<CPDPMesh>;
    using T = CPDPMesh;
    // Custom rows are read and written through ReadCustom and WriteCustom.
    static constexpr R rows[] = {
        R::Int(eTokType, &T::Type),
        R::Int(eTokLife, &T::Life),
        R::Int(eTokBlend_Mode, &T::Blend_Mode),
        R::Custom(eTokShader_name),
        R::Custom(eTokTechnique_name),
        R::Custom(eTokShader_params),
        R::Custom(eTokTexture),
        R::Reference(eTokColour_Range, &T::Colour_Range),
        R::Reference(eTokColour_Range2, &T::Colour_Range2),
        R::Number(eTokTile_U, &T::Tile_U),
        R::Number(eTokTile_V, &T::Tile_V),
        R::Number(eTokScroll_U, &T::Scroll_U),
        R::Number(eTokScroll_V, &T::Scroll_V),
        R::Float(eTokLOD_Level_1_Dist, &T::LOD_Level_1_Dist),
        R::Float(eTokLOD_Level_2_Dist, &T::LOD_Level_2_Dist),
        R::Int(eTokCylinder_NumPtsAxial, &T::Cylinder_NumPtsAxial),
        R::Int(eTokCylinder_NumPtsRadial, &T::Cylinder_NumPtsRadial),
        R::Number(eTokCylinder_Radius, &T::Cylinder_Radius),
        R::Number(eTokCylinder_Radius2, &T::Cylinder_Radius2),
        R::Number(eTokCylinder_Length, &T::Cylinder_Length),
        R::Int(eTokCylinder_Centre, &T::Cylinder_Centre),
        R::Int(eTokSphere_NumPtsAx, &T::Sphere_NumPtsAx),
        R::Int(eTokSphere_NumPtsRad, &T::Sphere_NumPtsRad),
        R::Number(eTokSphere_RadiusTime, &T::Sphere_RadiusTime),
        R::Number(eTokSphere_Latitude_Start, &T::Sphere_Latitude_Start),
        R::Number(eTokSphere_Latitude_End, &T::Sphere_Latitude_End),
        R::Number(eTokSphere_Longitude_Start, &T::Sphere_Longitude_Start),
        R::Number(eTokSphere_Longitude_End, &T::Sphere_Longitude_End),
        R::Custom(eTokSorted),
        R::Int(eTokRender_Order, &T::Render_Order),
        R::Int(eTokLighting_How, &T::Lighting_How),
        R::Int(eTokLighting_When, &T::Lighting_When),
        R::Int(eTokLighting_update_after_x_millisecs, &T::Lighting_update_after_x_millisecs),
        R::Float(eTokMod_Percentage, &T::Mod_Percentage),
    };
    return rows;
}

void CPDPMesh::BeginRead()
{
    muRenderModes = 1;
}

bool CPDPMesh::ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive&)
{
    // Order tokens are tried first, then texture tokens; false means neither one handled the
    // token.
    return ReadOrderToken(*this, token, scratch) || ReadTextureToken(token, scratch);
}

void CPDPMesh::WriteCustom(CTokenArchive& archive, EArchiveToken token)
{
    if (!WriteSortedToken(*this, archive, token))
    {
        WriteTextureToken(archive, token);
    }
}

void CPDPMesh::CollectLinks(SLinks& links)
{
    links.Add(Colour_Range);
    links.Add(Colour_Range2);
    // Colour ranges and every CNumber are linked; the int and float fields are not.
    for (CNumber* number : {&Tile_U, &Tile_V, &Scroll_U, &Scroll_V, &Cylinder_Radius, &Cylinder_Radius2,
                            &Cylinder_Length, &Sphere_Latitude_Start, &Sphere_Latitude_End,
                            &Sphere_Longitude_Start, &Sphere_Longitude_End, &Sphere_RadiusTime})
    {
        links.Add(*number);
    }
}
