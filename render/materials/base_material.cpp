/*
 * Implements the shared material behaviour: every material joins a process-wide registry when
 * constructed and leaves it when destroyed, which lets removeAll and emptyPrimitiveLists reach all
 * live materials. Texture lookups go through findTexture, which can fall back to a replacement
 * texture. Count setters clamp through limitCount, and copyBaseFields serves the subclasses' clone
 * methods. Pass platform data arrives as load-time temporaries that are copied and then destroyed.
 */
#include "render/materials/base_material.h"

#include "foundation/debug/debug_stream.h"
#include "render/geometry/primitive_set.h"
#include "render/shaders/shader.h"
#include "render/textures/texture.h"

// Table order does not matter: setCollisionSurface takes the first name that matches, and an
// unmatched name gives 0.
const cFxNameValuePair gKnownCollisionSurfaces[kHcKnownCollisionSurfaceCount] = {
    {"METAL", 1},    {"METAL_HOLLOW", 2},  {"DIRT", 3},    {"WOOD", 4},   {"STONE", 5},   {"BRICK", 6},
    {"CONCRETE", 7}, {"GLASS", 8},         {"PLASTIC", 9}, {"WATER", 10}, {"BLOOD", 11},  {"SLIME", 12},
    {"GRILL", 13},   {"OPAQUE_GLASS", 14}, {"SNOW", 15},   {"ICE", 16},   {"SILENT", 17},
};

bool cHcBaseMaterial::mReplaceMissingTextures = false;

// --- The list of live materials ---------------------------------------------

cHcBaseMaterial::cRegistry& cHcBaseMaterial::cRegistry::get()
{
    // Never destroyed: materials with static storage may outlive any order
    // of static destruction.
    static cRegistry* registry = new cRegistry;
    // The pointer is deliberately never freed, so the list stays usable for materials destroyed
    // late.
    return *registry;
}

// --- Lifetime -----------------------------------------------------------------

cHcBaseMaterial::cHcBaseMaterial()
{
    // Registration happens before any subclass constructor runs, so a material is on the list for
    // its whole lifetime.
    cRegistry::get().append(*this);
}

cHcBaseMaterial::~cHcBaseMaterial()
{
    cRegistry::get().remove(*this);
    // A shader found in the shader registry belongs to that registry, so only an unregistered one
    // is deleted here.
    if (mShader != nullptr && !cHcShader::isShaderInRegistry(mShader))
        delete mShader;
    mShader = nullptr;
    // The sets stay with their geometry; only the queue goes.
    mPrimitiveSets = nullptr;
}

void cHcBaseMaterial::removeAll()
{
    cRegistry& registry = cRegistry::get();
    // Held throughout (the lock is recursive), so no other thread destroys
    // the front material between the look and the destruction.
    cFxMutexLock lock(registry.getMutex());
    // Each destructor unlinks its material from the list, so getFirst yields the next one and the
    // loop ends once the list is empty.
    while (cHcBaseMaterial* material = registry.getFirst())
        material->~cHcBaseMaterial();
}

void cHcBaseMaterial::emptyPrimitiveLists()
{
    cRegistry::get().forEach(
        [](cHcBaseMaterial& material)
        {
            cHcPrimitiveSet* set = material.mPrimitiveSets;
            // Each set's mNext is cut, so a set queued again in a later frame does not carry a
            // stale chain with it.
            while (set != nullptr)
            {
                cHcPrimitiveSet* next = set->mNext;
                set->mNext = nullptr;
                set = next;
            }
            material.mPrimitiveSets = nullptr;
        });
}

void cHcBaseMaterial::copyBaseFields(const cHcBaseMaterial& source)
{
    mName = source.mName;
    mFlags = source.mFlags;
    mZBias = source.mZBias;
    mTextureCount = source.mTextureCount;
    for (int i = 0; i < kMaxTextures; ++i)
    {
        mTextures[i] = source.mTextures[i];
        mTextureNames[i] = source.mTextureNames[i];
    }
    mCustomMaxVisibleDistance = source.mCustomMaxVisibleDistance;
    mCollisionSurfaceName = source.mCollisionSurfaceName;
    mCollisionSurface = source.mCollisionSurface;
    mViewFacing = source.mViewFacing;
    mIndexGeometryOwned = source.mIndexGeometryOwned;
    // The shader pointer is shared with the source, not duplicated.
    mShader = source.mShader;
    mPassPlatformDataCount = source.mPassPlatformDataCount;
    for (int i = 0; i < kMaxPasses; ++i)
        mPassPlatformData[i] = source.mPassPlatformData[i];
    mVertexType = source.mVertexType;
}

// --- Shader -------------------------------------------------------------------

void cHcBaseMaterial::setShaderName(cFxName<char> name)
{
    mShader = cHcShader::find(name);
    // An unknown name leaves mShader null once the assert lets execution go on.
    FxAssertMsg(mShader, "Unknown shader %s", name.getCStr());
}

cFxName<char> cHcBaseMaterial::getShaderName() const
{
    FxAssert(0);
    return cFxName<char>("Unknown");
}

int cHcBaseMaterial::getNumPasses() const
{
    // For example, a shader with three passes gives 3, while a material without a shader still
    // draws once.
    return mShader != nullptr ? static_cast<int>(mShader->getNumPasses()) : 1;
}

// --- Textures -----------------------------------------------------------------

cHcTexture* cHcBaseMaterial::findTexture(const cFxName<char>& name)
{
    cHcTexture* texture = cHcTexture::find(name);
    if (texture != nullptr || !mReplaceMissingTextures)
        return texture;
    const cFxName<char> missing("MissingTexture");
    texture = cHcTexture::find(missing);
    if (texture == nullptr)
    {
        // The replacement group is loaded only on the first miss; later misses find it already
        // present.
        cHcTexture::loadGroup("data", "MissingTexture", false);
        texture = cHcTexture::find(missing);
    }
    return texture;
}

int cHcBaseMaterial::limitCount(int count, int max, const char* what) const
{
    if (count >= 0 && count <= max)
        return count;
    // For example, a count of 10 with a maximum of 8 keeps 8, and a count of -3 keeps 0; both
    // print a message.
    const int kept = count < 0 ? 0 : max;
    cDebugStream::outputError("Material \"%s\" cannot have %d %s: it keeps %d", mName.getCStr(), count, what,
                              kept);
    return kept;
}

void cHcBaseMaterial::setTextureByNameCount(int count)
{
    mTextureCount = static_cast<uint32_t>(limitCount(count, kMaxTextures, "textures"));
}

void cHcBaseMaterial::setTextureByName(int index, cFxName<char> name)
{
    if (index < 0 || index >= kMaxTextures)
    {
        cDebugStream::outputError("Material \"%s\" has %d texture slots: texture %d (\"%s\") refused",
                                  mName.getCStr(), kMaxTextures, index, name.getCStr());
        return;
    }
    mTextureNames[index] = name;
    // The name is stored even when no texture is found, so the slot keeps its name while its
    // texture is null.
    mTextures[index] = findTexture(name);
}

cFxName<char> cHcBaseMaterial::getTextureByName(int) const
{
    FxAssert(0);
    return cFxName<char>("Unknown");
}

cHcTexture* cHcBaseMaterial::getTexture(int index) const
{
    return index >= 0 && index < kMaxTextures ? mTextures[index] : nullptr;
}

// --- Collision, owner, platform data --------------------------------------------

void cHcBaseMaterial::setCollisionSurface(cFxName<char> name)
{
    // Resetting to 0 first means a name matching no entry leaves no known surface.
    mCollisionSurface = 0;
    for (const cFxNameValuePair& surface : gKnownCollisionSurfaces)
    {
        if (name == cFxName<char>(surface.getName().toUpper()))
        {
            mCollisionSurface = static_cast<uint32_t>(surface.getValue());
            return;
        }
    }
}

void cHcBaseMaterial::setIndexGeometryOwned(unsigned int index)
{
    // The index is truncated to 16 bits; the flag marks the value as set.
    mIndexGeometryOwned = static_cast<uint16_t>(index);
    mFlags |= kIndexGeometryOwned;
}

void cHcBaseMaterial::setPassPlatformDataCount(int count)
{
    mPassPlatformDataCount = static_cast<uint32_t>(limitCount(count, kMaxPasses, "pass platform records"));
}

cHcMaterialPassWii* cHcBaseMaterial::getPassPlatformData(int index)
{
    return index >= 0 && index < kMaxPasses ? &mPassPlatformData[index] : nullptr;
}

void cHcBaseMaterial::setPassPlatformData(int index, cHcMaterialPassPlatformBase& data)
{
    // Only the platform's own record type is accepted; any other derived type yields null here.
    const auto* wii = dynamic_cast<const cHcMaterialPassWii*>(&data);
    if (wii == nullptr)
        cDebugStream::outputError("Material \"%s\": pass platform data %d is not for this platform: refused",
                                  mName.getCStr(), index);
    else if (index < 0 || index >= kMaxPasses)
        cDebugStream::outputError("Material \"%s\" has %d pass platform records: record %d refused",
                                  mName.getCStr(), kMaxPasses, index);
    else
    {
        cHcMaterialPassWii& record = mPassPlatformData[index];
        record.mUScale = wii->mUScale;
        record.mVScale = wii->mVScale;
        record.mUOffset = wii->mUOffset;
        record.mVOffset = wii->mVOffset;
    }
    // Destroyed on every path, including both refusals, because the material takes the temporary
    // over in each case.
    delete &data;
}
