#include "entities/models/ground_reflection.h"

#include "entities/factory.h"
#include "entities/level_context.h"
#include "platform/gx/gx.h"
#include "render/draw/draw_interface.h"
#include "render/materials/base_material.h"
#include "render/textures/texture.h"
#include "scene/geometry/geometry.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

namespace
{
// Clip (x, y, w, w) to (x/2 - w/2, -y/2 - w/2, w): with the third output as
// the divisor, negated when loaded, s/q and t/q are the texture coordinate.
constexpr float kClipToTexture[4][4] = {
    {0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, -0.5f, 0.0f, 0.0f},
    {-0.5f, -0.5f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
};

// a · b for row-vector matrices given as 4 × 4 arrays.
void multiply(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
}
} // namespace

iEntity* cLuaGroundReflection::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                             cFxString<char> path, sFactoryData* data)
{
    return create<cLuaGroundReflection>(nullptr, owner, Type, cFxString<char16_t>(path), script,
                                        data != nullptr ? data->mLevel : nullptr,
                                        data != nullptr ? data->mLightingMngrEnt : nullptr);
}

cLuaGroundReflection::cLuaGroundReflection(const iEntityOwner& owner, const void* type,
                                           cFxString<char16_t> fullName, Script::cScript& script,
                                           iLevelContext* level, cLightingInfo* lighting)
    : cLuaBasicModel(owner, type, fullName, script, level, lighting)
{
    mReflectionTexture = readString("reflectionTexture");
}

void cLuaGroundReflection::loadAssets(cFxMemoryHeap& heap)
{
    cLuaBasicModel::loadAssets(heap);
    cHcGeometry* geometry = getModel().getGeom();
    cHcTexture* reflection = getLevel() != nullptr ? getLevel()->getSeaReflectionTexture() : nullptr;
    // Without a reflection texture the matched slots keep their own.
    if (geometry == nullptr || reflection == nullptr)
        return;
    for (uint32_t i = 0; i < geometry->mMaterialCount; ++i)
    {
        cHcBaseMaterial* material = geometry->getMaterial(static_cast<int>(i));
        if (material == nullptr)
            continue;
        for (uint32_t slot = 0; slot < material->mTextureCount; ++slot)
        {
            const cHcTexture* texture = material->mTextures[slot];
            if (texture != nullptr && texture->getName() == mReflectionTexture)
                material->mTextures[slot] = reflection;
        }
    }
}

void cLuaGroundReflection::buildReflectionTextureMatrix(cHcDrawInterface& draw, Mtx out)
{
    cHcMatrixPipeline& pipeline = draw.mMatrixPipeline;
    const cFxMatrix4x4& worldToView = *pipeline.getMatrix(cHcMatrixPipeline::WORLD_SPACE, cHcMatrixPipeline::VIEW_SPACE);
    // The projection is kept in the processor's layout (column vectors over
    // a view looking down -z): as a row-vector matrix over our +z-forward
    // view space it is its transpose with the z row negated. Its w is then
    // the view depth itself.
    const float* g = pipeline.getMatrix(cHcMatrixPipeline::VIEW_SPACE, cHcMatrixPipeline::PROJECTED_SPACE)->m;
    float projection[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            projection[r][c] = g[4 * c + r] * (r == 2 ? -1.0f : 1.0f);
    float view[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            view[r][c] = worldToView.m[4 * r + c];

    float toClip[4][4];
    multiply(view, projection, toClip);
    // The third output becomes w, the divisor of the projective coordinate.
    for (auto& row : toClip)
        row[2] = row[3];
    float toTexture[4][4];
    multiply(toClip, kClipToTexture, toTexture);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = toTexture[c][r] * (r == 2 ? -1.0f : 1.0f);
}

void cLuaGroundReflection::render()
{
    Mtx matrix;
    buildReflectionTextureMatrix(Graphics::getDrawInterface(), matrix);
    GXLoadTexMtxImm(matrix, kTextureMatrixSlot, GX_MTX3x4);
    cLuaBasicModel::render();
}

} // namespace Entity
