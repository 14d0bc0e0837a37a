#include "platform/tv/tv_input.h"

#include <cmath>

#include "platform/wpad/wpad_host.h"

namespace
{

constexpr float kDeadZone = 0.25f;

struct sController
{
    bool used = false;
    int32_t id = -1;
    // What the source holds now.
    uint32_t buttons = 0;
    // Pressed since the last step, held or not: a press between two frames
    // shows in the next frame, however short it was.
    uint32_t pressed = 0;
    // Shown held at the last step though already let go: up at the next one,
    // where a press made meanwhile waits (in pressed) for the step after.
    uint32_t owed = 0;
    float stickX = 0.0f;
    float stickY = 0.0f;
};

struct sInput
{
    // Remote 1's two sources, of which only the button fields are used.
    sController mouse;
    sController keys;
    sController controllers[WPAD_CHANNELS]; // by channel; 0 unused
    // Where the mouse was last seen in the window, and where the picture
    // shows there (empty until it first does).
    bool mouseInWindow = false;
    int32_t mouseColumn = 0;
    int32_t mouseRow = 0;
    sTVRect picture;
};

sInput gInput;

void changeButtons(sController& source, uint32_t buttons, bool down)
{
    if (down)
    {
        source.buttons |= buttons;
        source.pressed |= buttons;
    }
    else
    {
        source.buttons &= ~buttons;
    }
}

// What a source shows, given the events of the poll so far.
uint32_t shownButtons(const sController& source)
{
    return (source.buttons | source.pressed) & ~source.owed;
}

// Ends a poll for a source: returns what it shows, which the next frame
// reads, and decides what the poll after it starts from.
uint32_t endPoll(sController& source)
{
    const uint32_t shown = shownButtons(source);
    const uint32_t waiting = source.pressed & source.owed;
    source.owed = shown & ~source.buttons;
    source.pressed = waiting;
    return shown;
}

uint32_t remoteOneButtons()
{
    return shownButtons(gInput.mouse) | shownButtons(gInput.keys);
}

void setButtons(int32_t channel, uint32_t buttons)
{
    KPADStatus record = WPADHostGetLive(channel);
    record.buttons = buttons;
    WPADHostSetLive(channel, record);
}

sController* findController(int32_t id)
{
    for (int32_t channel = 1; channel < WPAD_CHANNELS; ++channel)
        if (gInput.controllers[channel].used && gInput.controllers[channel].id == id)
            return &gInput.controllers[channel];
    return nullptr;
}

int32_t channelOf(const sController* controller)
{
    return controller != nullptr ? static_cast<int32_t>(controller - gInput.controllers) : -1;
}

float deadZone(float value)
{
    return std::fabs(value) < kDeadZone ? 0.0f : value;
}

float clampUnit(float value)
{
    return value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
}

// Remote 1's pointer where the mouse is over the picture, else off.
void placePointer()
{
    float x = 0.0f;
    float y = 0.0f;
    const bool over = gInput.mouseInWindow &&
                      TVPointerInPicture(gInput.picture, gInput.mouseColumn, gInput.mouseRow, &x, &y);
    KPADStatus record = WPADHostGetLive(0);
    record.pointerValid = over ? 1 : 0;
    if (over)
        record.pointer = {clampUnit(x), clampUnit(y)};
    WPADHostSetLive(0, record);
}

} // namespace

void TVInputMouseMoved(int32_t column, int32_t row)
{
    gInput.mouseInWindow = true;
    gInput.mouseColumn = column;
    gInput.mouseRow = row;
    placePointer();
}

void TVInputMouseLeft()
{
    gInput.mouseInWindow = false;
    placePointer();
}

void TVInputPicture(const sTVRect& picture)
{
    const sTVRect& known = gInput.picture;
    if (picture.x == known.x && picture.y == known.y && picture.width == known.width &&
        picture.height == known.height)
        return;
    gInput.picture = picture;
    placePointer();
}

void TVInputMouseButtons(uint32_t buttons, bool down)
{
    changeButtons(gInput.mouse, buttons, down);
    setButtons(0, remoteOneButtons());
}

void TVInputKeyButtons(uint32_t buttons, bool down)
{
    changeButtons(gInput.keys, buttons, down);
    setButtons(0, remoteOneButtons());
}

int32_t TVInputControllerAdded(int32_t id)
{
    if (sController* known = findController(id))
        return channelOf(known);
    for (int32_t channel = 1; channel < WPAD_CHANNELS; ++channel)
    {
        sController& controller = gInput.controllers[channel];
        if (controller.used)
            continue;
        controller = sController();
        controller.used = true;
        controller.id = id;
        KPADStatus record = WPADHostRestingRecord();
        record.pointer = {0.0f, 0.0f};
        record.pointerValid = 1;
        WPADHostSetLive(channel, record);
        WPADHostConnect(channel, WPAD_DEV_REMOTE);
        return channel;
    }
    return -1;
}

void TVInputControllerRemoved(int32_t id)
{
    sController* controller = findController(id);
    if (controller == nullptr)
        return;
    const int32_t channel = channelOf(controller);
    *controller = sController();
    WPADHostSetLive(channel, WPADHostRestingRecord());
    WPADHostDisconnect(channel);
}

void TVInputControllerButtons(int32_t id, uint32_t buttons, bool down)
{
    sController* controller = findController(id);
    if (controller == nullptr)
        return;
    changeButtons(*controller, buttons, down);
    setButtons(channelOf(controller), shownButtons(*controller));
}

void TVInputControllerStick(int32_t id, float x, float y)
{
    if (sController* controller = findController(id))
    {
        controller->stickX = deadZone(x);
        controller->stickY = deadZone(y);
    }
}

void TVInputStep(float dt)
{
    const uint32_t mouse = endPoll(gInput.mouse);
    setButtons(0, mouse | endPoll(gInput.keys));
    for (int32_t channel = 1; channel < WPAD_CHANNELS; ++channel)
    {
        sController& controller = gInput.controllers[channel];
        if (controller.used)
            setButtons(channel, endPoll(controller));
        if (!controller.used || (controller.stickX == 0.0f && controller.stickY == 0.0f))
            continue;
        KPADStatus record = WPADHostGetLive(channel);
        // The pointer spans 2 units: a full deflection crosses it in a second.
        record.pointer = {clampUnit(record.pointer.x + 2.0f * controller.stickX * dt),
                          clampUnit(record.pointer.y + 2.0f * controller.stickY * dt)};
        WPADHostSetLive(channel, record);
    }
}

bool TVInputControllerRumble(int32_t id)
{
    const sController* controller = findController(id);
    return controller != nullptr && WPADHostIsMotorOn(channelOf(controller));
}

int32_t TVInputControllerChannel(int32_t id)
{
    return channelOf(findController(id));
}

void TVInputReset()
{
    gInput = sInput();
}
