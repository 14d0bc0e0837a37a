/*
 * Gathers particle quads into triangle strips, one batch per texture name, alpha type, shader and
 * technique, and draws each batch through the platform interface. Every batch sits on one list
 * headed by mFirstParticleTexture. InitAll puts a dummy at its head, GetTextureByName finds or
 * adds a batch, and ShutdownAll releases them all. Vertices go into a locked platform primitive
 * that grows by the platform's default vertex count, and strips are joined by repeating their
 * first and last vertex. mpCurrentTexture is the one batch whose drawing is pending; it is flushed
 * when another batch renders or on FlushRendering. Each batch also keeps a doubly linked list of
 * active descriptors.
 */
#include "particles/render/particle_texture.h"

#include "particles/format/c_locale_text.h"
#include "particles/render/platform_resources.h"
#include "particles/render/shader_params.h"
#include "particles/runtime/particle.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"

#include <climits>
#include <cmath>
#include <cstring>

// New batches are put at the head of this list.
constinit CParticleTexture* CParticleTexture::mFirstParticleTexture = nullptr;
constinit CParticleTexture* CParticleTexture::mDummyTexture = nullptr;
constinit CParticleTexture* CParticleTexture::mpCurrentTexture = nullptr;

namespace
{
constexpr char kDummyName[] = "***DUMMY***";
constexpr float kNearestSquaredDistance = 1.24726e-37f;
constexpr int kPointLight = 0;

// The particle colour's bytes as the console read them in one word.
std::uint32_t colourWord(const FTColour& c)
{
    // Example: r 0x11, g 0x22, b 0x33, a 0x44 give 0x11223344, which SwizzleRGBA2ARGB turns into
    // 0x44112233.
    return static_cast<std::uint32_t>(c.r) << 24 | static_cast<std::uint32_t>(c.g) << 16 |
           static_cast<std::uint32_t>(c.b) << 8 | c.a;
}

} // namespace

void QuadCorners(const SParticleRenderDetails& d, SPSVertex (&corner)[4])
{
    const FTVector& P = d.mSpriteAxes[0];
    const FTVector& A = d.mSpriteAxes[1];
    const FTVector& B = d.mSpriteAxes[2];
    // The corners come in strip order, -A+B, +A+B, -A-B, +A-B, so triangles 0-1-2 and 1-2-3 cover
    // the quad.
    const float sa[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    const float sb[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int i = 0; i < 4; ++i)
    {
        corner[i].x = P.x + sa[i] * A.x + sb[i] * B.x;
        corner[i].y = P.y + sa[i] * A.y + sb[i] * B.y;
        corner[i].z = P.z + sa[i] * A.z + sb[i] * B.z;
        // mSpin gives the texture rectangle: x and z are u on the -A and +A sides, y and w are v
        // on the +B and -B sides.
        corner[i].u = sa[i] < 0.0f ? d.mSpin.x : d.mSpin.z;
        corner[i].v = sb[i] > 0.0f ? d.mSpin.y : d.mSpin.w;
    }
}

namespace
{
// One lit colour channel: the light's share of the channel times twice the
// particle's, both capped at 255.
std::uint32_t litChannel(std::uint32_t particle, std::uint32_t ambient, std::uint32_t diffuse, float k)
{
    // Example: particle 100, ambient 64, diffuse 128 and k 0.5 give light 128 and 2 * 100 * 128 /
    // 255 ≈ 100. Light near half strength leaves the channel about as it was; full light doubles
    // it.
    float light = static_cast<float>(ambient) + static_cast<float>(diffuse) * k;
    light = light < 255.0f ? light : 255.0f;
    float c = 2.0f * static_cast<float>(particle) * light / 255.0f;
    c = c < 255.0f ? c : 255.0f;
    // A negative attenuation factor, or a NaN, lights nothing.
    return c > 0.0f ? static_cast<std::uint32_t>(c) : 0u;
}
} // namespace

void CParticleTexture::InitAll()
{
    // Any earlier list is released first, so a second call does not keep the old batches.
    ShutdownAll();
    // Value-initialised: every pointer and count starts at zero.
    CParticleTexture* dummy = new CParticleTexture();
    if (dummy == nullptr)
    {
        return;
    }
    std::strcpy(dummy->mName, kDummyName);
    std::strcpy(dummy->mShortName, kDummyName);
    // Set so that the first vertex added is doubled.
    dummy->mbStartingStrip = 1;
    CParticleInterface* pi = CParticleInterface::mPI;
    const int vertices = static_cast<int>(pi->GetDefaultPrimitiveVertexSize());
    dummy->mpPrimitive = pi->CreatePrimitive(vertices);
    dummy->mNumVertsAllocated = vertices;
    dummy->mpNext = mFirstParticleTexture;
    mFirstParticleTexture = dummy;
    mDummyTexture = dummy;
}

void CParticleTexture::ShutdownAll()
{
    // Releases every batch on the list, the dummy included. A locked primitive is unlocked before
    // it is released.
    while (mFirstParticleTexture != nullptr)
    {
        CParticleTexture* batch = mFirstParticleTexture;
        mFirstParticleTexture = batch->mpNext;
        if (batch->mbPrimitiveLocked && batch->mpPrimitive != nullptr)
        {
            batch->mpPrimitive->Unlock();
        }
        CParticleInterface::mPI->ReleasePrimitive(batch->mpPrimitive);
        CParticleInterface::mPI->ReleaseTexture(batch->mpTexture);
        delete batch;
    }
    mDummyTexture = nullptr;
    // Both pointers are cleared so that neither refers to a deleted batch.
    mpCurrentTexture = nullptr;
}

CParticleTexture* CParticleTexture::GetTextureByName(const char* name, EAlphaType alphaType,
                                                     const char* shaderName, const char* techniqueName)
{
    char cutName[kTextureNameSize];
    // Names are cut to kTextureNameSize - 1 characters before comparing, so two names that differ
    // only past that length share a batch.
    CopyCut(cutName, name, sizeof cutName);
    const bool noShader = shaderName == nullptr || CompareNoCase(shaderName, kNoShaderString) == 0;
    for (CParticleTexture* batch = mFirstParticleTexture; batch != nullptr; batch = batch->mpNext)
    {
        if (CompareNoCase(batch->mName, cutName) != 0 || batch->mAlphaType != alphaType)
        {
            continue;
        }
        // A batch with a shader matches only equal shader and technique names, compared without
        // case. A batch without one matches only a request for no shader.
        if (batch->mpShader != nullptr
                ? CompareNoCase(batch->mpShader->GetName(), shaderName) == 0 &&
                      CompareNoCase(batch->mpShader->GetTechniqueName(), techniqueName) == 0
                : noShader)
        {
            return batch;
        }
    }

    CParticleTexture* batch = new CParticleTexture();
    if (batch == nullptr)
    {
        return nullptr;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    batch->mbStartingStrip = 1;
    batch->mAlphaType = alphaType;
    batch->mpTexture = pi->GetTexture(cutName);
    std::memcpy(batch->mName, cutName, sizeof cutName);
    // The short name is the part after the last backslash; for example, "fx\smoke.tga" gives
    // "smoke.tga".
    const char* slash = std::strrchr(cutName, '\\');
    std::strcpy(batch->mShortName, slash != nullptr ? slash + 1 : cutName);
    batch->mpNext = mFirstParticleTexture;
    mFirstParticleTexture = batch;

    const int vertices = static_cast<int>(pi->GetDefaultPrimitiveVertexSize());
    batch->mpPrimitive = pi->CreatePrimitive(vertices);
    batch->mNumVertsAllocated = vertices;

    // If CreateShader answers null, the batch stays without a shader.
    if (!noShader)
    {
        batch->mpShader = pi->CreateShader(shaderName);
        if (batch->mpShader != nullptr)
        {
            batch->mpShader->SetTechnique(techniqueName);
        }
    }
    if (batch->mpTexture != nullptr)
    {
        batch->mpTexture->SetAttachedShader(batch->mpShader);
    }
    return batch;
}

void CParticleTexture::FlushRendering(CPSExtraShaderParams* extra)
{
    if (mpCurrentTexture == nullptr)
    {
        return;
    }
    // The pointer stays in the batch after this flush. Later flushes of the same batch, by Render
    // or DrawAllTextures, apply it again, so it must stay valid while it is stored.
    mpCurrentTexture->mpExtraShaderParams = extra;
    mpCurrentTexture->flush();
    mpCurrentTexture = nullptr;
}

void CParticleTexture::DrawAllTextures()
{
    // mpCurrentTexture is left set. A later flush of it sends zero vertices, but still sets the
    // blend state and shader parameters.
    for (CParticleTexture* batch = mFirstParticleTexture; batch != nullptr; batch = batch->mpNext)
    {
        if (batch->mNumVerts > 0 && batch->mpTexture != nullptr && batch->mpPrimitive != nullptr)
        {
            batch->flush();
        }
    }
}

std::uint32_t CParticleTexture::SwizzleABGR2ARGB(std::uint32_t word)
{
    // Swaps bytes 0 and 2 and keeps bytes 1 and 3: 0x44332211 becomes 0x44112233. The swap is its
    // own inverse.
    return (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | (word >> 16 & 0xFFu);
}

std::uint32_t CParticleTexture::SwizzleRGBA2ARGB(std::uint32_t word)
{
    // Rotates right by 8 bits, moving the low alpha byte to the top.
    return word >> 8 | word << 24;
}

float CParticleTexture::VertDistToLight(const SPSVertex& vertex, const CPSLight& light)
{
    const float dx = vertex.x - light.mPos.x;
    const float dy = vertex.y - light.mPos.y;
    const float dz = vertex.z - light.mPos.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    // At or below kNearestSquaredDistance the answer is 0 and the square root is skipped.
    return squared <= kNearestSquaredDistance ? 0.0f : std::sqrt(squared);
}

void CParticleTexture::Render(bool, int)
{
    // Draws nothing itself. It flushes a different pending batch, then makes this one pending.
    // Both arguments are ignored.
    if (mpCurrentTexture != nullptr && mpCurrentTexture != this)
    {
        mpCurrentTexture->flush();
    }
    mpCurrentTexture = this;
}

void CParticleTexture::StartStrip()
{
    mbStartingStrip = 1;
}

void CParticleTexture::AddVertex(const SPSVertex* vertex)
{
    // A copy: the vertex may lie in the storage that growing moves.
    const SPSVertex copy = *vertex;
    append(copy);
    // The first vertex of a strip goes in twice, and EndStrip repeats the last. Example: quads a b
    // c d and e f g h become a a b c d d e e f g h h, and the triangles joining them have no area.
    if (mbStartingStrip)
    {
        mbStartingStrip = 0;
        append(copy);
    }
}

void CParticleTexture::EndStrip()
{
    // The last vertex is read only after prepareAppend has locked the buffer, and grown it if
    // full. A strip ended with no vertices adds nothing.
    if (mNumVerts == 0 || !prepareAppend())
    {
        return;
    }
    const SPSVertex last = mpLockedVerts[mNumVerts - 1];
    append(last);
}

void CParticleTexture::AddQuad(const SParticleRenderDetails& details)
{
    SPSVertex corner[4];
    QuadCorners(details, corner);
    // Starting the strip doubles the first corner.
    StartStrip();
    for (SPSVertex& v : corner)
    {
        v.colour = VertexColour(details.mMeshColour);
        AddVertex(&v);
    }
    EndStrip();
}

void CParticleTexture::AddLitQuad(const SParticleRenderDetails& details, const CPSLight* light)
{
    if (light == nullptr)
    {
        // Without a light the quad is drawn unlit.
        AddQuad(details);
        return;
    }
    SPSVertex corner[4];
    QuadCorners(details, corner);
    float distance[4];
    for (int i = 0; i < 4; ++i)
    {
        distance[i] = VertDistToLight(corner[i], *light);
    }
    // Selection sort, nearest first; a later corner wins only when strictly
    // nearer.
    for (int i = 0; i < 3; ++i)
    {
        int best = i;
        for (int j = i + 1; j < 4; ++j)
        {
            if (distance[j] < distance[best])
            {
                best = j;
            }
        }
        const SPSVertex v = corner[i];
        corner[i] = corner[best];
        corner[best] = v;
        const float d = distance[i];
        distance[i] = distance[best];
        distance[best] = d;
    }

    // The mesh colour is read as an RGBA word and rotated to ARGB, so the alpha is in the top
    // byte.
    const std::uint32_t argb = SwizzleRGBA2ARGB(colourWord(details.mMeshColour));
    const std::uint32_t alpha = argb >> 24;
    const std::uint32_t ambient = light->muAmbient;
    const std::uint32_t diffuse = light->muDiffuse;
    // With the nearest and the farthest corner equally far every corner
    // counts as nearest.
    const float span = distance[0] - distance[3];
    StartStrip();
    for (int i = 0; i < 4; ++i)
    {
        // Nearest gets weight 1 and farthest 0. Example: distances 1, 2, 2, 3 give span -2 and
        // weights 1, 0.5, 0.5, 0.
        const float weight = span != 0.0f ? (distance[i] - distance[3]) / span : 1.0f;
        float attenuation = 1.0f;
        if (light->miType == kPointLight)
        {
            // A range that is not positive, NaN included, gives a point light no effect. Lights of
            // other types keep attenuation 1.
            if (!(light->mRange > 0.0f))
            {
                attenuation = 0.0f;
            }
            else
            {
                // t is 1 at the light and 0 at the edge of the range. Example: range 10 at
                // distance 4 gives t 0.6 and attenuation c0 + 0.6 c1 + 0.36 c2. A distance of 0
                // takes 1 without the polynomial, and a distance at or past the range takes 0.
                const float t = (light->mRange - distance[i]) / light->mRange;
                attenuation =
                    t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : light->mC0 + light->mC1 * t + light->mC2 * t * t);
            }
        }
        // With k at 0, only the ambient colour lights the corner.
        const float k = attenuation * weight;
        const std::uint32_t r =
            litChannel(argb >> 16 & 0xFFu, ambient >> 16 & 0xFFu, diffuse >> 16 & 0xFFu, k);
        const std::uint32_t g = litChannel(argb >> 8 & 0xFFu, ambient >> 8 & 0xFFu, diffuse >> 8 & 0xFFu, k);
        const std::uint32_t b = litChannel(argb & 0xFFu, ambient & 0xFFu, diffuse & 0xFFu, k);
        // The word is built as ARGB. The swizzle moves red to bits 0-7 and blue to bits 16-23,
        // with alpha kept on top.
        corner[i].colour = SwizzleABGR2ARGB(alpha << 24 | r << 16 | g << 8 | b);
        AddVertex(&corner[i]);
    }
    EndStrip();
}

void CParticleTexture::OnEndOfTriStrip()
{
    // Flushes early only when the primitive asks to be drawn at once.
    if (mNumVerts > 0 && mpTexture != nullptr && mpPrimitive != nullptr &&
        mpPrimitive->GetRenderImmediately())
    {
        flush();
    }
}

void CParticleTexture::flush()
{
    // The primitive is unlocked before drawing. The next append locks it again through
    // prepareAppend.
    if (mbPrimitiveLocked)
    {
        if (mpPrimitive != nullptr)
        {
            mpPrimitive->Unlock();
        }
        mbPrimitiveLocked = 0;
    }
    CParticleInterface* pi = CParticleInterface::mPI;
    switch (mAlphaType)
    {
    case eAlphaAdditive:
        pi->SetAdditive();
        break;
    case eAlphaModulate:
    // The second modulate type takes the same blend as the first.
    case eAlphaModulate2:
        pi->SetModulate();
        break;
    case eAlphaPostProcessed:
        pi->SetPostProcessedFX(0);
        break;
    case eAlphaSubtractive:
        pi->SetSubtractive();
        break;
    default:
        // Keeps the blend state of the previous draw.
        break;
    }
    const bool draws = mpTexture != nullptr && mpPrimitive != nullptr;
    if (mpTexture != nullptr)
    {
        mpTexture->SelectTexture();
        if (mpPrimitive != nullptr)
        {
            mpPrimitive->SetNumVerts(mNumVerts);
        }
    }
    if (mpShader != nullptr && mpShaderParams != nullptr)
    {
        CShaderParams& params = *mpShaderParams;
        for (int i = 0; i < params.mNumParams; ++i)
        {
            CShaderParams::CShaderParam& param = params.mpParams[i];
            // Values past kShaderParamValues are not sent, and a parameter with no values is
            // skipped.
            const int count = param.mNumValues > kShaderParamValues ? kShaderParamValues : param.mNumValues;
            if (param.mbEnabled && count > 0)
            {
                mpShader->SetParam(static_cast<unsigned int>(param.mId), param.mValues,
                                   static_cast<unsigned int>(4 * count));
            }
        }
        for (int i = 0; i < params.mNumTextures; ++i)
        {
            CShaderParams::CShaderTexture& texture = params.mpTextures[i];
            if (texture.mbEnabled && texture.mpTexture != nullptr)
            {
                mpShader->SetTexParam(static_cast<unsigned int>(texture.mId), texture.mpTexture);
            }
        }
        if (mpExtraShaderParams != nullptr)
        {
            mpExtraShaderParams->ApplyToShader(mpShader);
        }
    }
    if (draws)
    {
        mpPrimitive->Render(mpShader);
        if (mpShader != nullptr)
        {
            // Parameters are reset only after a draw.
            mpShader->ResetParams();
        }
    }
    // The vertex count is reset even when nothing was drawn, so a batch without texture or
    // primitive drops its vertices.
    mNumVerts = 0;
}

bool CParticleTexture::prepareAppend()
{
    CParticleInterface* pi = CParticleInterface::mPI;
    const int step = static_cast<int>(pi->GetDefaultPrimitiveVertexSize());
    if (mpPrimitive == nullptr)
    {
        // A primitive missing because of an earlier failure is created again here.
        mpPrimitive = pi->CreatePrimitive(step);
        mNumVertsAllocated = step;
        mbPrimitiveLocked = 0;
        if (mpPrimitive == nullptr)
        {
            return false;
        }
    }
    if (mNumVerts >= mNumVertsAllocated)
    {
        // Growth stops if the step is not positive or the count would pass INT_MAX. append then
        // drops the vertex.
        if (step <= 0 || mNumVertsAllocated > INT_MAX - step)
        {
            return false;
        }
        // The primitive is resized while unlocked and locked again below, so any mpLockedVerts
        // taken before growth is not used afterwards. Example: with step 256, the 257th vertex
        // grows it from 256 to 512.
        if (mbPrimitiveLocked)
        {
            mpPrimitive->Unlock();
            mbPrimitiveLocked = 0;
        }
        mNumVertsAllocated += step;
        mpPrimitive->Resize(mNumVertsAllocated);
    }
    if (!mbPrimitiveLocked)
    {
        // The lock is held across appends until a flush or the next growth.
        mpLockedVerts = mpPrimitive->Lock();
        if (mpLockedVerts == nullptr)
        {
            return false;
        }
        mbPrimitiveLocked = 1;
    }
    return true;
}

void CParticleTexture::append(const SPSVertex& vertex)
{
    if (prepareAppend())
    {
        // If the buffer cannot be prepared, the vertex is dropped without notice.
        mpLockedVerts[mNumVerts++] = vertex;
    }
}

void CParticleTexture::Activate(CParticleDescriptor* d)
{
    // d is appended at the tail and must not already be in a list.
    d->mpNextActive = nullptr;
    if (mpLastActiveDescriptor == nullptr)
    {
        d->mpPrevActive = nullptr;
        mpFirstActiveDescriptor = d;
    }
    else
    {
        d->mpPrevActive = mpLastActiveDescriptor;
        mpLastActiveDescriptor->mpNextActive = d;
    }
    mpLastActiveDescriptor = d;
}

void CParticleTexture::Deactivate(CParticleDescriptor* d)
{
    // A d whose links are empty and that is neither head nor tail changes only its own links.
    if (d->mpPrevActive != nullptr)
    {
        d->mpPrevActive->mpNextActive = d->mpNextActive;
    }
    else if (mpFirstActiveDescriptor == d)
    {
        mpFirstActiveDescriptor = d->mpNextActive;
    }
    if (d->mpNextActive != nullptr)
    {
        d->mpNextActive->mpPrevActive = d->mpPrevActive;
    }
    else if (mpLastActiveDescriptor == d)
    {
        mpLastActiveDescriptor = d->mpPrevActive;
    }
    // Both links are cleared, so deactivating d a second time leaves the list as it is.
    d->mpPrevActive = nullptr;
    d->mpNextActive = nullptr;
}
