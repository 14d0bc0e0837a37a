// The base of every material: its shader and texture slots, per-pass
// platform data, the flags that drawing and collision read, the collision
// surface, and the hooks through which the draw interface prepares the
// graphics processor for each pass (update, apply, finalApply).
//
// Every live material is on one list (cRegistry), so that draw shutdown can
// tear down whatever the game left before textures and shaders go. Materials
// are made by model loads on the worker thread as well as on the main thread:
// the list is guarded by its own lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/locked_intrusive_list.h"
#include "foundation/memory/temporary.h"
#include "foundation/text/name.h"
#include "foundation/text/name_value_pair.h"
#include "render/textures/main_heap.h"

class cHcLightingRig;
class cHcPrimitiveSet;
class cHcShader;
class cHcTexture;
class cHcVertexType;

// Per-pass data a file gives for the platform; load-time objects that the
// material copies and destroys.
class cHcMaterialPassPlatformBase : public cHcTemporary
{
};

class cHcMaterialPassWii : public cHcMaterialPassPlatformBase
{
public:
    float mUScale = 1.0f;
    float mVScale = 1.0f;
    float mUOffset = 0.0f;
    float mVOffset = 0.0f;
};

// The surfaces collision queries know, by name; value 0 is no known surface.
constexpr int kHcKnownCollisionSurfaceCount = 17;
extern const cFxNameValuePair gKnownCollisionSurfaces[kHcKnownCollisionSurfaceCount];

class cHcBaseMaterial : public cHcBase
{
public:
    static constexpr int kMaxTextures = 8;
    static constexpr int kMaxPasses = 8;
    static constexpr uint16_t kNoOwningGeometry = 0xFFFF;

    // Flag bits.
    static constexpr uint32_t kHidden = 0x1;
    static constexpr uint32_t kNotCollidable = 0x2;
    static constexpr uint32_t kHasCustomMaxVisibleDistance = 0x4;
    static constexpr uint32_t kSuppressFog = 0x8;
    static constexpr uint32_t kIndexGeometryOwned = 0x10;
    static constexpr uint32_t kSuppressClip = 0x20;
    static constexpr uint32_t kInstancedRendering = 0x40;

    enum eViewFacing : int
    {
        NOT_VIEW_FACING = 0,
        VIEW_FACING = 1,
        UPRIGHT_VIEW_FACING = 2,
    };

    // The list of every live material (below).
    class cRegistry;

    cHcBaseMaterial();
    cHcBaseMaterial(const cHcBaseMaterial&) = delete;
    cHcBaseMaterial& operator=(const cHcBaseMaterial&) = delete;

    // Per-frame preparation before a pass is applied.
    virtual void update() {}
    // Prepares the graphics processor for pass `pass`.
    virtual void apply(unsigned int pass, cHcLightingRig* rig, bool setCullMode) = 0;
    // Completes the preparation just before the first primitive set drawn
    // with the material.
    virtual void finalApply() = 0;
    virtual void unapply() = 0;
    // A new material of the same class.
    virtual cHcBaseMaterial* clone() = 0;
    // Unlinks the material; destroys a shader that the shader registry does
    // not hold (the material owns such a shader).
    virtual ~cHcBaseMaterial();
    // The registered shader of that name in any letter case; an unknown name
    // stops the program.
    virtual void setShaderName(cFxName<char> name);

    // Runs the destructor of every live material in place; their storage
    // stays with whoever allocated it.
    static void removeAll();
    // Unlinks the sets queued on every live material's primitive list (the
    // end of each scene: nothing draws the lists, and sets queued in one
    // frame must not stay linked into the next).
    static void emptyPrimitiveLists();

    void setShader(cHcShader* shader) { mShader = shader; }
    cHcShader* getShader() const { return mShader; }
    // Not kept: these stop the program ("Unknown" when a handler lets it go on).
    cFxName<char> getShaderName() const;
    cFxName<char> getTextureByName(int index) const;

    // A count above kMaxTextures (or below 0) is refused with a message and
    // the material keeps kMaxTextures (or 0) slots.
    void setTextureByNameCount(int count);
    int getTextureByNameCount() const { return static_cast<int>(mTextureCount); }
    // Slot `index` gets the name and the texture found by it (null when there
    // is none). An index outside the slots is refused with a message.
    void setTextureByName(int index, cFxName<char> name);
    cHcTexture* getTexture(int index) const;

    void setCollisionSurface(cFxName<char> name);
    const cFxName<char>& getCollisionSurface() const { return mCollisionSurfaceName; }
    uint32_t getCollisionSurfaceId() const { return mCollisionSurface; }

    void setName(const cFxName<char>& name) { mName = name; }
    const cFxName<char>& getName() const { return mName; }
    void setViewFacing(eViewFacing facing) { mViewFacing = facing; }
    eViewFacing getViewFacing() const { return mViewFacing; }

    void setVisible(bool visible) { setFlag(kHidden, !visible); }
    bool getVisible() const { return (mFlags & kHidden) == 0; }
    void setCollidable(bool collidable) { setFlag(kNotCollidable, !collidable); }
    bool getCollidable() const { return (mFlags & kNotCollidable) == 0; }
    void setSuppressFog(bool suppress) { setFlag(kSuppressFog, suppress); }
    bool getSuppressFog() const { return (mFlags & kSuppressFog) != 0; }
    void setHasCustomMaxVisibleDistance(bool has) { setFlag(kHasCustomMaxVisibleDistance, has); }
    bool getHasCustomMaxVisibleDistance() const { return (mFlags & kHasCustomMaxVisibleDistance) != 0; }
    void setSuppressClip(bool suppress) { setFlag(kSuppressClip, suppress); }
    bool getSuppressClip() const { return (mFlags & kSuppressClip) != 0; }
    void setInstancedRendering(bool instanced) { setFlag(kInstancedRendering, instanced); }
    bool getInstancedRendering() const { return (mFlags & kInstancedRendering) != 0; }

    void setZBias(uint32_t bias) { mZBias = bias; }
    uint32_t getZBias() const { return mZBias; }
    void setCustomMaxVisibleDistance(float distance) { mCustomMaxVisibleDistance = distance; }
    float getCustomMaxVisibleDistance() const { return mCustomMaxVisibleDistance; }

    void setIndexGeometryOwned(unsigned int index);
    uint16_t getIndexGeometryOwned() const { return mIndexGeometryOwned; }

    // The shader's pass count; 1 without a shader.
    int getNumPasses() const;

    void setVertexType(cHcVertexType* type) { mVertexType = type; }
    cHcVertexType* getVertexType() const { return mVertexType; }

    // A count above kMaxPasses (or below 0) is refused with a message and the
    // material keeps kMaxPasses (or 0) records.
    void setPassPlatformDataCount(int count);
    int getPassPlatformDataCount() const { return static_cast<int>(mPassPlatformDataCount); }
    cHcMaterialPassWii* getPassPlatformData(int index);
    // Copies the scales and offsets of `data` into record `index` and
    // destroys `data` (a temporary of the load). Data of another platform,
    // or an index outside the records, is refused with a message: `data` is
    // destroyed all the same and the record keeps its values.
    void setPassPlatformData(int index, cHcMaterialPassPlatformBase& data);

    // Nothing sets it; a missing texture is then replaced by "MissingTexture".
    static bool mReplaceMissingTextures;
    // The texture of that name, or the replacement when one is wanted.
    static cHcTexture* findTexture(const cFxName<char>& name);

    cFxName<char> mName;
    sFxIntrusiveDListLink mRegistryLink;
    uint32_t mFlags = 0;
    uint32_t mZBias = 0;
    uint32_t mTextureCount = 0;
    cHcTexture* mTextures[kMaxTextures] = {};
    cFxName<char> mTextureNames[kMaxTextures];
    float mCustomMaxVisibleDistance = 0.0f;
    // Read back by the CollisionSurface property; nothing stores into it.
    cFxName<char> mCollisionSurfaceName;
    uint32_t mCollisionSurface = 0;
    eViewFacing mViewFacing = NOT_VIEW_FACING;
    uint16_t mIndexGeometryOwned = kNoOwningGeometry;
    cHcShader* mShader = nullptr;
    uint32_t mPassPlatformDataCount = 0;
    cHcMaterialPassWii mPassPlatformData[kMaxPasses];
    cHcVertexType* mVertexType = nullptr;
    // Queued by material-sorted drawing, linked through the sets' mNext.
    cHcPrimitiveSet* mPrimitiveSets = nullptr;

protected:
    // `count` when it lies in 0 to `max`; otherwise the nearest of the two,
    // with a message naming the material and `what` it counts.
    int limitCount(int count, int max, const char* what) const;
    // The base fields of `source` (not its registry links): what clone copies.
    void copyBaseFields(const cHcBaseMaterial& source);

private:
    void setFlag(uint32_t bit, bool set) { mFlags = set ? (mFlags | bit) : (mFlags & ~bit); }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
class cHcBaseMaterial::cRegistry
    : public tFxLockedIntrusiveDList<cHcBaseMaterial, offsetof(cHcBaseMaterial, mRegistryLink)>
{
public:
    static cRegistry& get();
};
#pragma GCC diagnostic pop
