// The shadow blob renderer ("shadowBlobRenderer", creation pass 2): one flat
// blob model (its "model") under every shadow-casting model of a chosen
// kind in its list, lying on a receiver model. Each caster casts a vertical
// ray onto the receiver; the blob sits at the hit, turned to the surface
// normal and sized from the caster's box. Blobs are placed when assets load
// and drawn together as instances of the collection the renderer is, so
// they suit static scenery: moving a caster later leaves its blob.
//
// Casters and the receiver are matched by exact class: plain basic models
// and collections cast, a plain basic model receives; animated and other
// derived kinds take no part. The renderer's own table is the collection's
// first instance (without a "scale" it collapses to a point).
#pragma once

#include "entities/models/basic_model_coll.h"

namespace Session
{
class cSessionMngr;
}

namespace Entity
{

class cLuaBasicModel;

class cShadowBlobRenderer : public cLuaBasicModelColl
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Takes the session manager and the lighting entity of the factory data
    // (both null without).
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "shadowCasterType", "castOntoEntity", "shadowCasterModel"
    // (empty when absent), "heightAboveGround" (0 when absent) and
    // "xScaleModifier", "zScaleModifier" (1 when absent).
    cShadowBlobRenderer(const iEntityOwner& owner, cFxString<char16_t> path, Script::cScript& script,
                        Session::cSessionMngr* session, cLightingInfo* lighting);

    // The collection's load, then the blobs placed. The receiver and the
    // casters must be loaded before (they come earlier in the list).
    void loadAssets(cFxMemoryHeap& heap) override;

    // The nearest hit of the segment from start to end on the receiver's
    // model placed by its frame: point and normal. False without a hit (and
    // for a receiver without a model or a segment of no length).
    static bool findShadowRecieverPoint(const cLuaBasicModel& receiver, const cFxVector4& start,
                                        const cFxVector4& end, cFxVector4& point, cFxVector4& normal);
    // The blob's world matrix: y along the normal, x along the caster's x
    // axis laid into the surface's plane and scaled by xScale, z scaled by
    // zScale, lifted from the point by the height along the normal. False,
    // with `out` zero, when the caster's x axis lies along the normal (or is
    // zero): there is no plane direction to give the blob.
    bool calculateShadowBlobMatrix(const cFxMatrix4x4& caster, const cFxVector4& point, const cFxVector4& normal,
                                   cFxMatrix4x4& out, float xScale, float zScale) const;

    Session::cSessionMngr* getSessionMngr() const { return mSessionMngr; }
    const cFxString<char>& getShadowCasterType() const { return mShadowCasterType; }
    const cFxString<char>& getCastOntoEntity() const { return mCastOntoEntity; }
    const cFxString<char>& getShadowCasterModel() const { return mShadowCasterModel; }
    float getHeightAboveGround() const { return mHeightAboveGround; }
    float getXScaleModifier() const { return mXScaleModifier; }
    float getZScaleModifier() const { return mZScaleModifier; }

protected:
    ~cShadowBlobRenderer() override = default;

private:
    // A blob for a caster at matrix `caster` whose model box gives the
    // half extents; reported under `name` when it finds no place.
    void placeBlob(const cLuaBasicModel& receiver, const cFxMatrix4x4& caster, float halfX, float halfZ,
                   const cFxString<char>& name);

    Session::cSessionMngr* mSessionMngr;
    cFxString<char> mShadowCasterType;
    cFxString<char> mCastOntoEntity;
    cFxString<char> mShadowCasterModel;
    float mHeightAboveGround = 0.0f;
    float mXScaleModifier = 1.0f;
    float mZScaleModifier = 1.0f;
};

} // namespace Entity
