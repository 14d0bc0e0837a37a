// "effectFog": switches the draw interface's distance fog on or off, with its
// start and end distances and colour, for what the level draws after it. It
// draws nothing; its place in the render order decides what is fogged.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector4.h"

namespace Entity
{

struct sFactoryData;

class cEffectFog : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Colour zero, then the table read.
    cEffectFog(const iEntityOwner& owner, const void* type, cFxString<char> path, Script::cScript& script);

    // With read set: "isActive" (off when absent or not a boolean); while
    // active, "startDistance", "endDistance" (each kept when absent) and
    // "colour" (taken only with r, g, b and a all numbers). The second flag
    // is not used.
    void doLuaInteraction(bool read, bool write);

    // Reads when the frequencies say so. The Lua entity's own update does not
    // run: priorities and the render flag stay as read at construction.
    bool update(float time, float timeStep) override;
    // Both set the fog state; the distances stay when the fog is off.
    void render() override;
    void renderReflected() override { render(); }

    bool getIsActive() const { return mIsActive; }
    float getStartDistance() const { return mStartDistance; }
    float getEndDistance() const { return mEndDistance; }
    const cFxVector4& getColour() const { return mColour; }

protected:
    ~cEffectFog() override = default;

private:
    bool mIsActive = false;
    float mStartDistance = 0.0f;
    float mEndDistance = 0.0f;
    cFxVector4 mColour;
};

} // namespace Entity
