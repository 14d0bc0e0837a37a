// The ground reflection model ("groundReflectionModel"): a basic model,
// typically a floor or water surface, whose material shows the level's
// reflection. At load, every texture slot of its model's materials whose
// texture is named exactly "reflectionTexture" gets the level's sea
// reflection texture (in the shared materials: every entity showing the
// model sees it, and it is not undone at unload). While the level has no
// such texture the slots keep their own.
//
// Each draw loads texture matrix slot 33 with the projective mapping of the
// current camera, which takes a world point of clip coordinates (x, y, w)
// to u = 0.5 - 0.5·x/w, v = 0.5 + 0.5·y/w: the screen image mirrored left to
// right, for a material stage that generates its coordinates from positions
// through that slot (3 × 4). The model is placed at the world's origin, so
// its positions are world positions.
#pragma once

#include "entities/models/basic_model.h"
#include "platform/gx/mtx.h"

class cHcDrawInterface;

namespace Entity
{

class cLuaGroundReflection : public cLuaBasicModel
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // The texture matrix slot of the mapping (the processor's second).
    static constexpr uint32_t kTextureMatrixSlot = 33;

    // The level (through which the reflection texture is reached) and the
    // lighting entity come from the factory data; both null without it.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "reflectionTexture" (empty when absent).
    cLuaGroundReflection(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                         Script::cScript& script, iLevelContext* level = nullptr, cLightingInfo* lighting = nullptr);

    // The texture matrix loaded, then the basic model's draw.
    void render() override;
    // Never drawn into its own reflection.
    void renderReflected() override {}
    // The basic model's load, then the matched slots replaced.
    void loadAssets(cFxMemoryHeap& heap) override;

    // The mapping of the draw interface's current world-to-view and
    // view-to-projection matrices, in the processor's 3 × 4 row form.
    static void buildReflectionTextureMatrix(cHcDrawInterface& draw, Mtx out);

    const cFxString<char>& getReflectionTextureName() const { return mReflectionTexture; }

protected:
    ~cLuaGroundReflection() override = default;

private:
    cFxString<char> mReflectionTexture;
};

} // namespace Entity
