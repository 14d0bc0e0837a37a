// SDL, loaded at run time on first use and never linked: it brings some
// fifty shared libraries (X11, Wayland, sound servers, codecs) that a
// headless run would otherwise map and relocate at every start. Internal to
// platform/tv: the window and the speakers share it.
#pragma once

#include <SDL.h>

#include "platform/os/os.h"

namespace sdl
{

// The SDL entry points the television calls, looked up once.
struct sSdl
{
    bool loaded = false;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_SetWindowSize) SetWindowSize = nullptr;
    decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
    decltype(&SDL_RenderClear) RenderClear = nullptr;
    decltype(&SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_GetWindowSize) GetWindowSize = nullptr;
    decltype(&SDL_GameControllerOpen) GameControllerOpen = nullptr;
    decltype(&SDL_GameControllerClose) GameControllerClose = nullptr;
    decltype(&SDL_GameControllerGetJoystick) GameControllerGetJoystick = nullptr;
    decltype(&SDL_JoystickInstanceID) JoystickInstanceID = nullptr;
    decltype(&SDL_GameControllerRumble) GameControllerRumble = nullptr;
    // SDL 2.0.18 and later; without it every controller is asked to rumble.
    decltype(&SDL_GameControllerHasRumble) GameControllerHasRumble = nullptr;
};

extern sSdl gSdl;

// Loads SDL on first use; false with a message on standard error, starting
// with `failure` ("cannot open a window"), when the library or one of its
// entry points is missing. The library stays loaded for the rest of the run
// (SDL keeps threads and handlers of its own).
bool loadSdl(const char* failure);

// Held across every call into SDL, from the loading on: what SDL and the
// drivers it loads (a software GL with its own compiler, sound servers) ask
// of operator new is the host's memory, not the program's heaps.
class cSdlCalls
{
public:
    cSdlCalls() { OSHostEnterForeignCode(); }
    ~cSdlCalls() { OSHostLeaveForeignCode(); }
    cSdlCalls(const cSdlCalls&) = delete;
    cSdlCalls& operator=(const cSdlCalls&) = delete;
};

} // namespace sdl
