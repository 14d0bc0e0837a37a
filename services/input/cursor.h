// Remote 1 as a mouse: once a frame its pointer position on the screen,
// whether it is there, its roll, and a small button word with pressed and
// released edges, for menus and drawn cursors.
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"

namespace Script
{
struct sVector;
}

namespace Cursor
{

// Cursor button bits.
enum : uint32_t
{
    kButtonA = 0x002,
    kButtonB = 0x004,
    kButton1 = 0x008,
    kButton2 = 0x010,
    kButtonMinus = 0x020,
    kButtonHome = 0x040,
    kButtonPlus = 0x080,
    kButtonLeft = 0x100,
    kButtonRight = 0x200,
    kButtonUp = 0x400,
    kButtonDown = 0x800,
};

struct sGlobal
{
    bool mValidLocation = false;
    cFxVector2 mLocation{0.0f, 0.0f};
    uint32_t mButtons = 0;
    uint32_t mJustPressed = 0;
    uint32_t mJustReleased = 0;
    cFxVector2 mRotation{0.0f, 0.0f};
};

extern sGlobal gCursor;

// Once a frame, after the input update.
void update(float time, float dt);
// Copies the location when it is valid; returns the validity.
bool getLocation(cFxVector2& out);
// The location into x and y, or (0, 0) when not valid; returns the validity.
bool getLocationWithChecks(Script::sVector& out);
uint32_t getButtons();
uint32_t getButtonsJustPressed();
uint32_t getButtonsJustReleased();
// The roll in radians, in [-pi/2, 3pi/2).
float getRotation();

// Test support: the state before the first update.
void testReset();

} // namespace Cursor
