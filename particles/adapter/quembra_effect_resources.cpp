/*
 * Adapts the particle library's texture, shader, primitive and mesh callbacks to the engine's
 * textures, materials, dynamic primitive sets and geometry. A texture makes a "PrelitSingle"
 * material when a shader is attached. Selecting the texture makes that material the static current
 * one, which every primitive's Render then draws with. A primitive fills the system's one staging
 * store, and Render copies it into the shared set with the colour bytes reordered and draws it at
 * the identity transform. A mesh loads geometry by path and draws it at the position and
 * orientation given on each call.
 */
#include "particles/adapter/quembra_effect_resources.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/maths/matrix4x4.h"
#include "foundation/text/name.h"
#include "particles/adapter/quembra_effect_system.h"
#include "particles/format/c_locale_text.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/vertex_type.h"
#include "render/materials/explicit_state_material.h"
#include "render/shaders/shader.h"
#include "render/textures/texture.h"
#include "scene/geometry/geometry.h"

#include <cstring>

namespace
{
constexpr char kEngineShader[] = "PrelitSingle";
constexpr char kNoName[] = "[NONE]";

// The text after the last backslash (or slash), cut at stop: its first full
// stop for a texture, its last for a mesh.
void baseName(const char* name, char* out, std::size_t capacity, bool firstStop)
{
    // Example: "fx\\smoke.a.tga" gives "smoke" when cut at the first stop and "smoke.a" when cut
    // at the last. A name with no separator is used from its start.
    const char* start = name;
    for (const char* p = name; *p != '\0'; ++p)
    {
        if (*p == '\\' || *p == '/')
        {
            start = p + 1;
        }
    }
    CopyCut(out, start, capacity);
    char* stop = firstStop ? std::strchr(out, '.') : std::strrchr(out, '.');
    if (stop != nullptr)
    {
        *stop = '\0';
    }
}
} // namespace

cHcExplicitStateMaterial* cQuembraEffectTexture::mCurrentMaterial = nullptr;

cQuembraEffectTexture::cQuembraEffectTexture(const char* name)
{
    baseName(name, mName, sizeof mName, true);
    mpTexture = cHcTexture::find(cFxName<char>(mName));
}

cQuembraEffectTexture::~cQuembraEffectTexture()
{
    // If a material stayed current after its texture was deleted, the next primitive Render would
    // use it. Clearing it here makes Render pass null and skip the material's depth and blend
    // settings.
    if (mCurrentMaterial == mpMaterial)
    {
        mCurrentMaterial = nullptr;
    }
    delete mpMaterial;
}

void cQuembraEffectTexture::SelectTexture()
{
    mCurrentMaterial = mpMaterial;
}

void cQuembraEffectTexture::SetAttachedShader(CPSShader*)
{
    // The material is made once and kept. Each later call sets the same shader, vertex type and
    // texture name on it again.
    if (mpMaterial == nullptr)
    {
        mpMaterial = new cHcExplicitStateMaterial;
    }
    mpMaterial->setShader(cHcShader::find(cFxName<char>(kEngineShader)));
    mpMaterial->setVertexType(&cHcVertexWiiPrelitSingleUV::getVertexType());
    mpMaterial->setTextureByNameCount(1);
    // The texture is bound by the cut name, the same name the constructor looked up.
    mpMaterial->setTextureByName(0, cFxName<char>(mName));
    mpMaterial->setZWriteEnabled(false);
}

cQuembraEffectShader::cQuembraEffectShader(const char* name)
{
    CopyCut(mName, name, sizeof mName);
    CopyCut(mTechnique, kNoName, sizeof mTechnique);
    mpEngineShader = cHcShader::find(cFxName<char>(kEngineShader));
}

cQuembraEffectShader::~cQuembraEffectShader()
{
    CopyCut(mName, kNoName, sizeof mName);
    CopyCut(mTechnique, kNoName, sizeof mTechnique);
}

void cQuembraEffectShader::SetTechnique(unsigned int)
{
    FxAssertMsgAs(false, "0", "Not implemented yet");
}

int cQuembraEffectShader::GetTechniqueId(const char*)
{
    FxAssertMsgAs(false, "0", "Not implemented yet");
    return -1;
}

SPSVertex* cQuembraEffectPrimitive::Lock()
{
    // Reserve only grows the shared storage, so a primitive sized at or below the current capacity
    // locks without allocating. The storage handed back is the same for every primitive of the
    // system.
    if (!mSystem.Reserve(miSize))
    {
        return nullptr;
    }
    mbLocked = true;
    return mSystem.GetStaging();
}

void cQuembraEffectPrimitive::Resize(int vertices)
{
    // Sets both the size to reserve at the next Lock and the count to draw. SetNumVerts can lower
    // the count afterwards.
    miSize = vertices;
    miNumVerts = vertices;
}

void cQuembraEffectPrimitive::Render(CPSShader*)
{
    cHcExplicitStateMaterial* material = cQuembraEffectTexture::mCurrentMaterial;
    cHcPrimitiveSetDynamic* set = mSystem.GetSharedSet();
    if (set == nullptr)
    {
        return;
    }
    if (material != nullptr)
    {
        material->setZTestType(mSystem.GetZTestType());
        material->setZWriteEnabled(mSystem.GetDepthWrite());
        material->setFrameAlphaMode(mSystem.GetBlendMode());
    }
    const int held = mSystem.GetStagingCapacity();
    // Example: with 4096 vertices held, a count of -3 draws 0 and a count of 5000 draws 4096.
    const int count = miNumVerts < 0 ? 0 : (miNumVerts > held ? held : miNumVerts);
    // The particle vertex holds its colour bytes as R, G, B, A, the engine's
    // as A, B, G, R.
    const SPSVertex* from = mSystem.GetStaging();
    std::uint8_t* to = set->mData.mVertexData;
    for (int i = 0; i < count; ++i)
    {
        std::uint8_t bytes[sizeof(SPSVertex)];
        std::memcpy(bytes, &from[i], sizeof bytes);
        // Bytes 12 to 15 of each vertex are its colour. Swapping 12 with 15 and 13 with 14
        // reverses their order.
        std::swap(bytes[12], bytes[15]);
        std::swap(bytes[13], bytes[14]);
        std::memcpy(to + static_cast<std::size_t>(i) * sizeof(SPSVertex), bytes, sizeof bytes);
    }
    set->mNumVertices = static_cast<std::uint32_t>(count);

    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    cHcDrawContext context;
    draw.setDrawContext(context, false);
    draw.setIdentityTransform();
    draw.setMaterial(material, 0, nullptr);
    // The draw context is set and cleared even when there is nothing to draw, so the two calls
    // stay paired.
    if (count > 0)
    {
        draw.drawPrimitiveSet(*set);
    }
    draw.clearDrawContext(context, false);
}

cQuembraEffectMesh::cQuembraEffectMesh(const char* root, const char* name)
{
    // The name is cut at its last full stop, so "meshes\\rock.v2.obj" gives "rock.v2". It is then
    // appended to the root as it stands, with no separator added.
    char base[cQuembraEffectTexture::kNameSize];
    baseName(name, base, sizeof base, false);
    mLoadedPath = cFxString<char>(root) + base;
    mpGeometry = cHcGeometry::load(mLoadedPath);
}

cQuembraEffectMesh::~cQuembraEffectMesh()
{
    delete mpGeometry;
}

void cQuembraEffectMesh::Render(const SPSBaseVector& pos, const SPSBaseMatrix& orientation)
{
    if (mpGeometry == nullptr)
    {
        return;
    }
    cFxMatrix4x4 model;
    for (int i = 0; i < 3; ++i)
    {
        // Row i of the orientation becomes column i of the model matrix, which is stored by
        // columns. The fourth entry of each column is zero, and the position fills the last
        // column.
        model.m[4 * i + 0] = orientation.m[i][0];
        model.m[4 * i + 1] = orientation.m[i][1];
        model.m[4 * i + 2] = orientation.m[i][2];
        model.m[4 * i + 3] = 0.0f;
    }
    model.m[12] = pos.x;
    model.m[13] = pos.y;
    model.m[14] = pos.z;
    model.m[15] = 1.0f;
    mpGeometry->draw(model, nullptr, nullptr, nullptr, false, -1, false, nullptr);
}
