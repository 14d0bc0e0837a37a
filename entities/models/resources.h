// Keeping models and texture groups loaded: the level's "modelResource" and
// "textureResource" entities hold one asset each for the level's life, and
// the asset preloader holds a model entity's alternative models. All take
// their references in the shared registries by lower-case name, so a
// preloaded asset is the very object a model later shows.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcGeometry;
class cHcTextureGroup;

namespace Entity
{

struct sFactoryData;

class cModelResource : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // The factory data is not used.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cModelResource(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                   Script::cScript& script);

    // Re-reads "model" every frame; a changed name takes effect at the next
    // loadAssets.
    bool update(float time, float timeStep) override;
    // Takes the named model, then gives back the one held before.
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    void readDataFromLuaTable();
    const cFxString<char>& getModelName() const { return mModelName; }
    cHcGeometry* getGeom() const { return mGeom; }

protected:
    ~cModelResource() override;

private:
    cFxString<char> mModelName;
    cHcGeometry* mGeom = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    bool mHolds = false;
};

class cTextureResource : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cTextureResource(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                     Script::cScript& script);

    // Re-reads "textureGroup" and "outputTextureDebugInfo" every frame.
    bool update(float time, float timeStep) override;
    // As the model resource's; with "outputTextureDebugInfo" the group and
    // each of its textures are reported ("texinfo:" lines).
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    void readDataFromLuaTable();
    const cFxString<char>& getTexGroupName() const { return mTexGroupName; }
    cHcTextureGroup* getTexGroup() const { return mTexGroup; }

protected:
    ~cTextureResource() override;

private:
    cFxString<char> mTexGroupName;
    cHcTextureGroup* mTexGroup = nullptr;
    cFxMemoryHeap* mHeap = nullptr;
    bool mHolds = false;
    bool mOutputTextureDebugInfo = false;
};

// Up to 15 preloaded models and texture groups of one model entity.
class cCompAssetPreloader
{
public:
    static constexpr int kMaxItems = 15;

    enum eType : int
    {
        kGeometry = 0,
        kTextureGroup = 1,
        kEmpty = 3,
    };

    cCompAssetPreloader() = default;
    // Gives back whatever is still held.
    ~cCompAssetPreloader();
    cCompAssetPreloader(const cCompAssetPreloader&) = delete;
    cCompAssetPreloader& operator=(const cCompAssetPreloader&) = delete;

    // The heap of every later load and release.
    void init(cFxMemoryHeap* heap) { mHeap = heap; }
    // Loads one item by name into the next slot; an item the registry gives
    // none for is skipped, and so, with a debug message, is one beyond the
    // fifteenth.
    void load(eType type, cFxString<char> name);
    // Gives back every item and empties the slots.
    void unload();

    cHcGeometry* loadGeom(cFxString<char> name);
    cHcTextureGroup* loadTexGroup(cFxString<char> name);
    void unloadGeom(cHcGeometry& geometry);
    void unloadTexGroup(cHcTextureGroup& group);

    int getCount() const { return mCount; }
    eType getType(int slot) const { return mTypes[slot]; }
    void* getItem(int slot) const { return mItems[slot]; }

private:
    int mCount = 0;
    void* mItems[kMaxItems] = {};
    eType mTypes[kMaxItems] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
                               kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    cFxMemoryHeap* mHeap = nullptr;
};

} // namespace Entity
