// The speakers: an SDL audio device whose callback pulls frames from the
// sound output. Opened and closed from the main thread.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>

#include "platform/tv/sdl_library.h"
#include "platform/tv/tv.h"

#include "platform/os/os.h"

namespace
{

using sdl::gSdl;

struct sSpeakers
{
    SDL_AudioDeviceID device = 0;
    TVSpeakerPullFunction pull = nullptr;
    void* user = nullptr;
};

pthread_mutex_t sLock = PTHREAD_MUTEX_INITIALIZER;
sSpeakers sState;

// libasound's signature for its error handler (its headers are not needed
// for one pointer).
using tAlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                   const char* format, ...);

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes a line of its own to standard error for each step of a device
// look-up that fails (eight on a machine without a sound card), before SDL
// says in one message why no device opened. Its handler is process-wide and
// SDL loads the same library, so setting it here quiets SDL's use too; the
// library stays loaded for the run, as SDL does. Without ALSA, nothing.
void quietAlsa()
{
    static bool sQuiet = false;
    if (sQuiet)
        return;
    sQuiet = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    using tSetHandler = int (*)(tAlsaErrorHandler);
    if (const auto set = reinterpret_cast<tSetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(dropAlsaMessage);
}

// SDL's audio thread. The settings do not change while the device is open.
void fill(void* userdata, Uint8* stream, int length)
{
    const sSpeakers& speakers = *static_cast<const sSpeakers*>(userdata);
    speakers.pull(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4, speakers.user);
}

} // namespace

bool TVOpenSpeakers(TVSpeakerPullFunction pull, void* user)
{
    const sdl::cSdlCalls sdlCalls;
    TVCloseSpeakers();
    if (pull == nullptr || !sdl::loadSdl("cannot open the speakers"))
        return false;
    pthread_mutex_lock(&sLock);
    quietAlsa();
    bool ok = false;
    if (gSdl.InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        OSReport("cannot open the speakers: %s\n", gSdl.GetError());
    }
    else
    {
        sState.pull = pull;
        sState.user = user;
        SDL_AudioSpec want = {};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = fill;
        want.userdata = &sState;
        SDL_AudioSpec have = {};
        // No changes allowed: SDL converts to whatever the device wants.
        sState.device = gSdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sState.device == 0)
        {
            OSReport("cannot open the speakers: %s\n", gSdl.GetError());
            gSdl.QuitSubSystem(SDL_INIT_AUDIO);
            sState = sSpeakers{};
        }
        else
        {
            gSdl.PauseAudioDevice(sState.device, 0);
            ok = true;
        }
    }
    pthread_mutex_unlock(&sLock);
    return ok;
}

void TVCloseSpeakers()
{
    const sdl::cSdlCalls sdlCalls;
    pthread_mutex_lock(&sLock);
    if (sState.device != 0)
    {
        // Returns once the callback has run for the last time.
        gSdl.CloseAudioDevice(sState.device);
        gSdl.QuitSubSystem(SDL_INIT_AUDIO);
    }
    sState = sSpeakers{};
    pthread_mutex_unlock(&sLock);
}
