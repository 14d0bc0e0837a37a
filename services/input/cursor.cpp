/*
 * Polls pad 0 of the current input controller once a frame into the global gCursor, which every
 * getter then reads without touching the controller. Each update rebuilds the button word from a
 * key-to-bit table and derives pressed and released edges against the previous word. It marks the
 * location valid only when the controller reports it valid and it lies inside the display.
 */
#include "services/input/cursor.h"

#include "render/display/display_manager.h"
#include "scriptapi/script_structs.h"
#include "services/input/input_manager.h"
#include "services/input/roll_angle.h"

namespace Cursor
{

sGlobal gCursor;

namespace
{

struct sButtonBit
{
    eWiiKeyMap mKey;
    uint32_t mBit;
};

constexpr sButtonBit kButtonBits[] = {
    {eWiiKey_A, kButtonA},         {eWiiKey_B, kButtonB},       {eWiiKey_1, kButton1},
    {eWiiKey_2, kButton2},         {eWiiKey_Minus, kButtonMinus}, {eWiiKey_Home, kButtonHome},
    {eWiiKey_Plus, kButtonPlus},   {eWiiKey_Left, kButtonLeft},  {eWiiKey_Right, kButtonRight},
    {eWiiKey_Up, kButtonUp},       {eWiiKey_Down, kButtonDown},
};

} // namespace

void update(float, float)
{
    // Kept to derive the edges. With no controller the word becomes 0, so every held bit reports
    // as just released. E.g. previous A|B (0x006) and now B (0x004) give pressed 0 and released
    // 0x002.
    const uint32_t previous = gCursor.mButtons;
    gCursor.mValidLocation = false;
    gCursor.mButtons = 0;
    if (const iInputController* controller = cInputManager::getCurrentInputControllerPtr())
    {
        for (const sButtonBit& entry : kButtonBits)
            if (controller->isKeyDown(entry.mKey, 0))
                gCursor.mButtons |= entry.mBit;
        bool valid = false;
        bool validY = false;
        const int column = controller->getCursorScreenX(valid, 0);
        const int row = controller->getCursorScreenY(validY, 0);
        // The location is stored even when invalid, so readers must go by mValidLocation.
        gCursor.mLocation.setXY(static_cast<float>(column), static_cast<float>(row));
        const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
        // The width itself is off the screen (the Lua mirror counts it in).
        if (valid && column >= 0 && column < static_cast<int>(display.mWidth) && row >= 0 &&
            row < static_cast<int>(display.mHeight))
        {
            gCursor.mValidLocation = true;
            // Rotation is refreshed only on valid frames, so it keeps its last value while the
            // pointer is off screen.
            controller->GetRotation(gCursor.mRotation, 0);
        }
    }
    gCursor.mJustPressed = gCursor.mButtons & ~previous;
    gCursor.mJustReleased = previous & ~gCursor.mButtons;
}

bool getLocation(cFxVector2& out)
{
    if (gCursor.mValidLocation)
        out = gCursor.mLocation;
    return gCursor.mValidLocation;
}

bool getLocationWithChecks(Script::sVector& out)
{
    out.mX = gCursor.mValidLocation ? gCursor.mLocation.x : 0.0f;
    out.mY = gCursor.mValidLocation ? gCursor.mLocation.y : 0.0f;
    return gCursor.mValidLocation;
}

uint32_t getButtons()
{
    return gCursor.mButtons;
}

uint32_t getButtonsJustPressed()
{
    return gCursor.mJustPressed;
}

uint32_t getButtonsJustReleased()
{
    return gCursor.mJustReleased;
}

float getRotation()
{
    return rollAngle(gCursor.mRotation);
}

void testReset()
{
    gCursor = sGlobal();
}

} // namespace Cursor
