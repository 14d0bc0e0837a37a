/*
 * Opens the SDL shared library once per run and fills the shared table gSdl with its entry points.
 * loadSdl serialises callers on a mutex. load gathers every symbol into a local table and copies
 * it into gSdl only when all required ones are found, so gSdl is either empty or complete. A
 * failed load closes the library and leaves gSdl.loaded false, so a later call tries again.
 */
#include "platform/tv/sdl_library.h"

#include "platform/os/os.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>

namespace sdl
{
namespace
{

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// Reports a missing name after the caller's `failure` prefix; in load's && chain only the first
// missing symbol is reported, because the rest are never looked up.
template <typename tFunction>
bool lookUp(void* library, const char* name, tFunction& function, const char* failure)
{
    function = reinterpret_cast<tFunction>(dlsym(library, name));
    if (function != nullptr)
        return true;
    OSReport("%s: %s has no %s\n", failure, kSdlLibrary, name);
    return false;
}

} // namespace

// Written only by load, under sLoadLock, as one assignment of a complete table.
sSdl gSdl;

namespace
{
pthread_mutex_t sLoadLock = PTHREAD_MUTEX_INITIALIZER;

bool load(const char* failure)
{
    if (gSdl.loaded)
        return true;
    // RTLD_NOW resolves the library's undefined symbols before dlopen returns, so a failure shows
    // up here rather than at a later call; RTLD_LOCAL keeps its symbols out of lookups made by
    // libraries loaded later.
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* why = dlerror();
        OSReport("%s: the SDL library %s cannot be loaded (%s)\n", failure, kSdlLibrary,
                     why != nullptr ? why : "unknown reason");
        return false;
    }
    sSdl found;
    const bool ok = lookUp(library, "SDL_InitSubSystem", found.InitSubSystem, failure) &&
                    lookUp(library, "SDL_QuitSubSystem", found.QuitSubSystem, failure) &&
                    lookUp(library, "SDL_GetError", found.GetError, failure) &&
                    lookUp(library, "SDL_GetCurrentVideoDriver", found.GetCurrentVideoDriver, failure) &&
                    lookUp(library, "SDL_CreateWindow", found.CreateWindow, failure) &&
                    lookUp(library, "SDL_DestroyWindow", found.DestroyWindow, failure) &&
                    lookUp(library, "SDL_SetWindowSize", found.SetWindowSize, failure) &&
                    lookUp(library, "SDL_CreateRenderer", found.CreateRenderer, failure) &&
                    lookUp(library, "SDL_DestroyRenderer", found.DestroyRenderer, failure) &&
                    lookUp(library, "SDL_CreateTexture", found.CreateTexture, failure) &&
                    lookUp(library, "SDL_DestroyTexture", found.DestroyTexture, failure) &&
                    lookUp(library, "SDL_UpdateTexture", found.UpdateTexture, failure) &&
                    lookUp(library, "SDL_GetRendererOutputSize", found.GetRendererOutputSize, failure) &&
                    lookUp(library, "SDL_RenderClear", found.RenderClear, failure) &&
                    lookUp(library, "SDL_RenderCopy", found.RenderCopy, failure) &&
                    lookUp(library, "SDL_RenderPresent", found.RenderPresent, failure) &&
                    lookUp(library, "SDL_PollEvent", found.PollEvent, failure) &&
                    lookUp(library, "SDL_OpenAudioDevice", found.OpenAudioDevice, failure) &&
                    lookUp(library, "SDL_PauseAudioDevice", found.PauseAudioDevice, failure) &&
                    lookUp(library, "SDL_CloseAudioDevice", found.CloseAudioDevice, failure) &&
                    lookUp(library, "SDL_GetWindowSize", found.GetWindowSize, failure) &&
                    lookUp(library, "SDL_GameControllerOpen", found.GameControllerOpen, failure) &&
                    lookUp(library, "SDL_GameControllerClose", found.GameControllerClose, failure) &&
                    lookUp(library, "SDL_GameControllerGetJoystick", found.GameControllerGetJoystick, failure) &&
                    lookUp(library, "SDL_JoystickInstanceID", found.JoystickInstanceID, failure) &&
                    lookUp(library, "SDL_GameControllerRumble", found.GameControllerRumble, failure);
    // Optional: looked up directly so that a library without it neither fails the load nor prints
    // a message; the pointer then stays null.
    found.GameControllerHasRumble =
        reinterpret_cast<decltype(found.GameControllerHasRumble)>(dlsym(library, "SDL_GameControllerHasRumble"));
    if (!ok)
    {
        dlclose(library);
        return false;
    }
    // Set only on the complete table, so a caller that sees loaded as true finds every required
    // pointer non-null.
    found.loaded = true;
    gSdl = found;
    return true;
}
} // namespace

bool loadSdl(const char* failure)
{
    // The lock keeps two first callers from both opening the library and both writing gSdl.
    pthread_mutex_lock(&sLoadLock);
    const bool loaded = load(failure);
    pthread_mutex_unlock(&sLoadLock);
    return loaded;
}

} // namespace sdl
