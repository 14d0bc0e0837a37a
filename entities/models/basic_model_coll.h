// The model collection: "basicModel" tables whose "isGroupable" is true do
// not become entities of their own; each becomes one more instance of the
// collection of the same model (exact text) in the same list, which loads the
// model once and draws every instance in one multi-instance draw. Instances
// are read once, at creation, and never again.
//
// The per-instance draw contexts of such draws are shared by every
// collection of a level: initContexts sizes them for the level's largest
// collection after it loads, deinitContexts frees them.
#pragma once

#include "entities/effects/material_modifiers.h"
#include "entities/lua/lua_entity.h"
#include "entities/models/comp_model.h"
#include "entities/models/resources.h"
#include "foundation/maths/matrix4x4.h"

class cHcLightingRigPredetermined;

namespace Entity
{

class cLightingInfo;
class iLevelContext;
struct sFactoryData;

class cLuaBasicModelColl : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // The group creator: adds the table as an instance to the first
    // collection of the owner's list with the same model, or makes one (asset
    // heap Mem::luaEntities). Returns the collection; the factory writes no
    // "cppEntPointer" for it or its tables.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "model" and "type" and adds the table at the path as the first
    // instance.
    cLuaBasicModelColl(const iEntityOwner& owner, const void* type, cFxString<char16_t> path,
                       Script::cScript& script, cLightingInfo* lighting);

    // Reads nothing. Always true.
    bool update(float, float) override { return true; }
    // One multi-instance draw of every instance with the chosen rig.
    void render() override;
    void renderReflected() override { render(); }
    // Loads the model and, with a lighting entity, chooses its normal rig
    // below the HUD render priority, else its HUD rig.
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override { mModel.unloadGeom(); }

    // An instance from the table's "position", "orientation" and "scale"
    // (each (0, 0, 0) when absent: a table without a scale collapses).
    void addInstance(Script::cScript& script, const cFxString<char>& path);
    // Grows the array to 4, 8, 16, ... matrices as needed.
    void addInstance(const cFxMatrix4x4& matrix);

    const cFxMatrix4x4& getInstanceMatrix(int index) const { return mInstances[index]; }
    int getNumInstances() const { return mInstanceCount; }
    int getInstanceCapacity() const { return mInstanceCapacity; }
    cCompModel& getModel() { return mModel; }
    const cFxString<char>& getModelName() const { return mModelName; }
    const cFxString<char>& getLuaType() const { return mLuaType; }
    cHcLightingRigPredetermined* getLightingRig() const { return mLightingRig; }

    // After a level has loaded: the shared buffer holds at least the largest
    // instance count of its collections and shadow blob renderers. Levels
    // loaded side by side keep the largest of their needs.
    static void initContexts(const iLevelContext& level);
    // The level's need ends (before it loads again, and at its destruction);
    // the buffer shrinks to the other levels' needs, freed when none remain.
    static void deinitContexts(const iLevelContext& level);
    // Every need ends; the buffer is freed.
    static void deinitContexts();

protected:
    // Frees the instance array.
    ~cLuaBasicModelColl() override;

private:
    cCompModel mModel;
    cLightingInfo* mLighting;
    cHcLightingRigPredetermined* mLightingRig = nullptr;
    int mGrowth = 2;
    cFxMatrix4x4* mInstances = nullptr;
    int mInstanceCount = 0;
    int mInstanceCapacity = 0;
    cCompAssetPreloader mPreloader;
    cFxString<char> mModelName;
    bool mFlag = false;
    bool mLightAmbientOnly = false;
    Effects::cMaterialModifierAlpha mAlphaModifier;
    cFxString<char> mLuaType;
};

} // namespace Entity
