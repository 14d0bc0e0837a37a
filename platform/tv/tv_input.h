// The window's input as remotes: the mouse and keyboard are remote 1, game
// controllers become remotes 2 to 4 in plugging order. TVPoll translates the
// window's events into these calls (the key and button table is in the
// top README); they feed the remote host layer (platform/wpad/wpad_host.h)
// on the main thread, so connect callbacks run inside them.
#pragma once

#include <cstdint>

#include "platform/tv/tv.h"

// Remote 1's pointer: x and y from -1 to 1 across the picture (as
// TVPointerInPicture maps the mouse); off the screen while the mouse is not
// over the picture: outside the window, over the bars of a window resized to
// another shape, and before the first picture shows (the window's first
// events come before it). The mouse's moves and the picture's place in the
// window (TVPictureRect, in the window's units) each place the pointer
// again, so that a picture that appears or moves under a resting mouse
// takes the pointer with it, or off the screen.
void TVInputMouseMoved(int32_t column, int32_t row);
void TVInputMouseLeft();
void TVInputPicture(const sTVRect& picture);
// Remote 1's buttons held by the mouse or by keys (each source on its own:
// a button is held while either source holds it). As a remote's samples are
// kept between two reads, no press is lost: a button pressed between two
// steps is held in the frame after the step, however soon it was let go, and
// up in the frame after that (where a second press waits a frame more).
void TVInputMouseButtons(uint32_t buttons, bool down);
void TVInputKeyButtons(uint32_t buttons, bool down);

// A controller (by the window's id for it) takes the lowest free channel of
// 1 to 3, connected as a remote pointing at the middle of the screen; -1 when
// all three are taken.
int32_t TVInputControllerAdded(int32_t id);
void TVInputControllerRemoved(int32_t id);
void TVInputControllerButtons(int32_t id, uint32_t buttons, bool down);
// The left stick, -1 to 1 on each axis (small deflections count as none).
void TVInputControllerStick(int32_t id, float x, float y);
// Once a poll, after its events and before the game reads the remotes: the
// frame's buttons (above), and each controller's pointer moved by its stick,
// a full deflection crossing the screen in a second.
void TVInputStep(float dt);
// Whether the game runs the motor of that controller's channel.
bool TVInputControllerRumble(int32_t id);
// The channel of a controller, -1 for none.
int32_t TVInputControllerChannel(int32_t id);

// Forgets every controller and source, the mouse and the picture (the host
// layer is left as it is).
void TVInputReset();
