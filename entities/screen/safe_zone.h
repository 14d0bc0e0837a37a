// The safe-zone frame of the debug menu: four borders in one colour (left,
// right, top, bottom) around the part of the main view port that the
// configured percentages keep inside, shown while "Draw safe zone?" is set.
// The always-on state owns the one instance, "SafeZone"; no script makes it.
//
// The percentages come once from "@app:Scripts/appConfig.lua": the
// widescreen keys when the view port's target aspect is above 1.2. A key the
// file lacks reads 100 (no border), with one debug line.
#pragma once

#include "entities/entity.h"
#include "foundation/maths/vector4.h"
#include "render/draw/draw_primitives.h"

namespace Entity
{

class cSafeZone : public iEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
    static constexpr float kWidescreenAspect = 1.2f;

    // Reads the configuration and adds the debug page "Safe Zone".
    cSafeZone(const iEntityOwner& owner, cFxString<char> name);

    // Borders from the view port size and the current percentages.
    bool update(float time, float timeStep) override;
    void render() override;

    float& heightPercent() { return mHeightPercent; }
    float& widthPercent() { return mWidthPercent; }
    bool& draw() { return mDraw; }
    bool& fade() { return mFade; }
    const cHcDrawPrimRectCol& getBorder(int index) const { return mBorders[index]; }
    int getDebugPage() const { return mDebugPage; }

protected:
    // Takes the debug page away with the variables it shows.
    ~cSafeZone() override;

private:
    float mHeightPercent = 100.0f;
    float mWidthPercent = 100.0f;
    bool mDraw = false;
    cFxVector4 mColour{0.0f, 0.8f, 0.4f, 1.0f};
    bool mFade = false;
    cHcDrawPrimRectCol mBorders[4];
    int mDebugPage = -1;
};

} // namespace Entity
