// The three render passes: mesh particles, then every other particle either
// unsorted through the texture batches or through the depth-sorted lists.

#include "particles/format/c_locale_text.h"
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/render/shader_params.h"
#include "particles/runtime/particle_descriptor.h"
#include "particles/runtime/particle_interface.h"
#include "particles/runtime/particle_manager.h"

namespace
{
// Descriptors with this id are drawn only by RenderMeshes. The unsorted and sorted passes both
// skip them.
constexpr int kMeshId = 11;
constexpr char kDummyName[] = "***DUMMY***";

// While a reflection is being rendered, only descriptors flagged to render in reflections pass.
// Outside a reflection, every descriptor passes.
bool drawsInThisPass(const CParticleDescriptor& pd)
{
    return !CParticleDescriptor::mbIsRenderingReflection || (pd.muFlags2 & kPDFlag2RenderInReflection) != 0;
}

// The current render mode is a bit index into muRenderModes: mode 3, for example, needs bit 0x8. A
// mode outside 0..31 matches no descriptor, so the shift never goes out of range.
bool holdsCurrentRenderMode(const CParticleDescriptor& pd)
{
    const int mode = CParticleDescriptor::mCurrentRenderMode;
    return mode >= 0 && mode < 32 && (pd.muRenderModes & (1u << mode)) != 0;
}

// The next descriptor of the batch's active list that the unsorted pass
// draws.
CParticleDescriptor* nextDrawn(CParticleDescriptor* pd)
{
    while (pd != nullptr && pd->GetID() == kMeshId)
    {
        pd = pd->mpNextActive;
    }
    return pd;
}
} // namespace

// Sorts each render list in place. RenderSortedParticles then walks the list for the current
// render mode in this stored order.
void CParticleManager::sortParticles()
{
    for (CParticleList& list : mRenderLists)
    {
        list.Sort();
    }
}

// Mesh descriptors are found on the dummy texture's active list, so with no dummy texture nothing
// is drawn. When sorted rendering is on, the descriptor's priority must also allow it.
void CParticleManager::RenderMeshes()
{
    CParticleTexture* dummy = CParticleTexture::mDummyTexture;
    if (dummy == nullptr)
    {
        return;
    }
    const bool sorted = CParticleInterface::mPI->mbSortedRendering;
    for (CParticleDescriptor* pd = dummy->mpFirstActiveDescriptor; pd != nullptr; pd = pd->mpNextActive)
    {
        if (pd->GetID() == kMeshId && drawsInThisPass(*pd) &&
            (!sorted || pd->determineRenderBasedOnPriority()) && holdsCurrentRenderMode(*pd))
        {
            pd->BatchRenderParticles(false);
        }
    }
}

// Draws the non-mesh descriptors of every texture batch except the one named like the dummy, with
// case ignored. A descriptor's particles may come out in several runs. BatchRenderParticles sets
// resume where a run stops, and each stop ends the strip so the next run starts fresh. A strip
// also ends between descriptors with different shader parameters, and once after the batch's last
// drawn descriptor. DrawAllTextures then submits all the batches.
void CParticleManager::RenderOther()
{
    for (CParticleTexture* batch = CParticleTexture::mFirstParticleTexture; batch != nullptr;
         batch = batch->mpNext)
    {
        if (CompareNoCase(batch->mName, kDummyName) == 0)
        {
            continue;
        }
        CParticleDescriptor* pd = nextDrawn(batch->mpFirstActiveDescriptor);
        const bool drew = pd != nullptr;
        while (pd != nullptr)
        {
            CShaderParams* params = pd->GetShaderParams();
            for (CParticle* start = pd->mpFirstParticle;;)
            {
                CParticle* resume = nullptr;
                pd->BatchRenderParticles(true, start, resume);
                // The batch takes the descriptor's parameters after every run. Ids are looked up
                // against the batch's shader only when the parameters ask for it and the batch has
                // a shader.
                batch->mpShaderParams = params;
                if (params != nullptr && params->mbNeedsIds && batch->mpShader != nullptr)
                {
                    params->LookUpIds(*batch->mpShader);
                }
                // The extra parameters come from the run's first particle. A descriptor with no
                // particles leaves the batch with none.
                batch->mpExtraShaderParams = start != nullptr ? start->GetExtraShaderParams() : nullptr;
                if (resume == nullptr)
                {
                    break;
                }
                // The run stopped where the extra parameters change.
                batch->OnEndOfTriStrip();
                start = resume;
            }
            CParticleDescriptor* next = nextDrawn(pd->mpNextActive);
            if (next != nullptr && next->GetShaderParams() != params)
            {
                batch->OnEndOfTriStrip();
            }
            pd = next;
        }
        // Ends the batch's last strip only when at least one descriptor was drawn.
        if (drew)
        {
            batch->OnEndOfTriStrip();
        }
    }
    CParticleTexture::DrawAllTextures();
}

void CParticleManager::RenderSortedParticles()
{
    // The dummy texture's own render comes before any sorted particle.
    if (CParticleTexture::mDummyTexture != nullptr)
    {
        CParticleTexture::mDummyTexture->Render(false, 4);
    }
    const int mode = CParticleDescriptor::mCurrentRenderMode;
    CParticle* last = nullptr;
    // A render mode outside the lists' range draws no particle but still flushes below, with null
    // extra parameters.
    if (mode >= 0 && mode < kRenderListCount)
    {
        for (CParticle* p : mRenderLists[mode])
        {
            CParticleDescriptor* pd = p->mpDescriptor;
            if (pd == nullptr || pd->GetID() == kMeshId || !drawsInThisPass(*pd))
            {
                continue;
            }
            // A particle draws when its descriptor's priority allows it, or when the descriptor is
            // a container that uses the current render mode.
            if (pd->determineRenderBasedOnPriority() || (pd->IsContainer() && pd->usesCurrentRenderMode()))
            {
                pd->RenderParticle(p);
                last = p;
            }
        }
    }
    // The flush takes the extra shader parameters of the last particle drawn, or null when nothing
    // was drawn.
    CParticleTexture::FlushRendering(last != nullptr ? last->GetExtraShaderParams() : nullptr);
}
