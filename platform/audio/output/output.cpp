// The output: the mixer thread, the sources it mixes, and the sinks.
//
// Locks: sState.lock guards the clock, the requests and the device buffer;
// sSources.lock guards the source list and is held while the sources mix a
// block, so a source that detaches is never called after. A source takes the
// event system's lock inside; nothing takes these two while holding that one.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_host.h"
#include "platform/os/os.h"

namespace
{

// Capacity of the device ring in frames. In pulled mode the mixer only mixes while a whole block
// still fits, and a stepped device drops its oldest frames beyond this.
constexpr uint32_t kDeviceBufferFrames = 4096;
// Fixed number of source slots; AudioHostAttach refuses a source once all of them are taken.
constexpr uint32_t kMaxSources = 4;

// State shared by the mixer thread, the callers of AudioHostStep and the device's pulls through
// AudioHostPull. Each open resets requested and mixed to zero, and from then on they only grow,
// with mixed catching up to requested.
struct sState
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER; // the mixer thread
    pthread_cond_t done = PTHREAD_COND_INITIALIZER; // steppers
    bool open = false;
    bool stop = false;
    pthread_t thread{};
    sAudioHostSettings settings;
    int wavFile = -1;
    uint64_t wavBytes = 0;
    bool wavFailed = false;
    uint64_t requested = 0; // frames asked for by steppers
    uint64_t mixed = 0;     // frames mixed
    // Interleaved ring of kDeviceBufferFrames frames, allocated only for the device sink. ringRead
    // is the oldest frame, ringCount the frames held, and the next write goes at (ringRead +
    // ringCount) modulo the capacity.
    int16_t* ring = nullptr; // device buffer
    uint32_t ringRead = 0;
    uint32_t ringCount = 0;
};

// The first count entries of list are in use. A detach moves the last entry into the gap, so the
// mixing order is not kept.
struct sSources
{
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    sAudioHostSource list[kMaxSources] = {};
    uint32_t count = 0;
};

sState sOutput;
sSources sMixSources;
pthread_mutex_t sReportLock = PTHREAD_MUTEX_INITIALIZER;
AudioHostReportFunction sReport = nullptr;

// Low byte first, as WAV requires; for example, 36 is written as 24 00 00 00 in hex.
void putLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void putLe16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Writes at an explicit offset, so the file position never matters. It loops over short writes,
// retries on EINTR, and treats a write of zero bytes as a failure so that it cannot spin.
bool writeAll(int file, const void* data, size_t size, off_t offset)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t written = pwrite(file, bytes, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

// Called on the mixer thread only, which alone touches the file once open.
void writeWav(const int16_t* frames, uint32_t count)
{
    if (sOutput.wavFailed)
        return;
    // The RIFF size field holds 36 plus the data size in 32 bits, which is why the test below caps
    // the data at 0xFFFFFFFF - 36 bytes.
    const uint32_t bytes = count * kAudioHostChannels * sizeof(int16_t);
    uint8_t header[44];
    // The header is rewritten after every block, so the file is whole however
    // the program ends.
    if (sOutput.wavBytes + bytes > 0xFFFFFFFFull - 36 ||
        !writeAll(sOutput.wavFile, frames, bytes, static_cast<off_t>(44 + sOutput.wavBytes)))
    {
        // Once set, every later block returns at the top, so a failure is reported once and the
        // file keeps the last header that was written.
        sOutput.wavFailed = true;
        AudioHostReport("Cannot write %s: %s\n", sOutput.settings.wavPath,
                        sOutput.wavBytes + bytes > 0xFFFFFFFFull - 36 ? "a WAV file holds at most 4 GB"
                                                                      : std::strerror(errno));
        return;
    }
    // The data is written before the header counts it, so the header never claims bytes that are
    // not in the file.
    sOutput.wavBytes += bytes;
    AudioHostWavHeader(header, kAudioHostChannels, kAudioHostRate, static_cast<uint32_t>(sOutput.wavBytes));
    if (!writeAll(sOutput.wavFile, header, sizeof header, 0))
    {
        sOutput.wavFailed = true;
        AudioHostReport("Cannot write %s: %s\n", sOutput.settings.wavPath, std::strerror(errno));
    }
}

// Sources add into a float buffer sized for one block, so frames must not exceed
// kAudioHostBlockFrames. Sums are saturated to 16 bits and the rest rounded by lrintf; for
// example, 40000 becomes 32767 and -1.5 becomes -2 under the default rounding.
void mixBlock(int16_t* out, uint32_t frames)
{
    float mix[kAudioHostBlockFrames * kAudioHostChannels];
    std::memset(mix, 0, sizeof(float) * frames * kAudioHostChannels);
    // The mutex is an ordinary one, so a mix callback must not call AudioHostAttach or
    // AudioHostDetach, which take it again.
    pthread_mutex_lock(&sMixSources.lock);
    for (uint32_t i = 0; i < sMixSources.count; ++i)
        sMixSources.list[i].mix(mix, frames, sMixSources.list[i].user);
    pthread_mutex_unlock(&sMixSources.lock);
    for (uint32_t i = 0; i < frames * kAudioHostChannels; ++i)
    {
        const float v = mix[i];
        out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<int16_t>(std::lrintf(v));
    }
}

// Holds sOutput.lock except while mixing and handing the block to a sink. Each pass chooses a
// frame count, mixes and delivers the block, then appends it to the ring, advances mixed and wakes
// the steppers.
void* mixerThread(void*)
{
    int16_t block[kAudioHostBlockFrames * kAudioHostChannels];
    pthread_mutex_lock(&sOutput.lock);
    // Settings are read without copying. Only AudioHostOpen changes them, and it calls
    // AudioHostClose first, which joins this thread.
    const bool device = sOutput.settings.sink == eAudioHostSink::device;
    // The device's pulls move audio time, or the steps do.
    const bool pulled = device && !sOutput.settings.deviceStepped;
    for (;;)
    {
        uint32_t frames = 0;
        while (!sOutput.stop)
        {
            // When stepped, the mixer makes up what the steps still owe, a block at a time; if the
            // block were 256 frames, 300 owed frames would be mixed as 256 and then 44.
            if (pulled && kDeviceBufferFrames - sOutput.ringCount >= kAudioHostBlockFrames)
                frames = kAudioHostBlockFrames;
            else if (!pulled && sOutput.requested > sOutput.mixed)
                frames = static_cast<uint32_t>(sOutput.requested - sOutput.mixed < kAudioHostBlockFrames
                                                   ? sOutput.requested - sOutput.mixed
                                                   : kAudioHostBlockFrames);
            if (frames > 0)
                break;
            // Woken by AudioHostStep, AudioHostPull and AudioHostClose; the loop tests the
            // condition again after every wake.
            pthread_cond_wait(&sOutput.wake, &sOutput.lock);
        }
        if (sOutput.stop)
            break;
        // Unlocked so that pulls and steps are not held up by the mixing or the sink. The WAV file
        // and the capture callback are used only here while the thread runs.
        pthread_mutex_unlock(&sOutput.lock);
        mixBlock(block, frames);
        if (sOutput.settings.sink == eAudioHostSink::wav)
            writeWav(block, frames);
        else if (sOutput.settings.sink == eAudioHostSink::capture && sOutput.settings.capture != nullptr)
            sOutput.settings.capture(block, frames, sOutput.settings.captureUser);
        pthread_mutex_lock(&sOutput.lock);
        if (device)
        {
            // Only a stepped device overfills: the steps never wait for it.
            if (sOutput.ringCount + frames > kDeviceBufferFrames)
            {
                // For example, with 4000 frames held and 256 arriving, 160 of the oldest are
                // dropped, leaving 3840, and the append brings the count to exactly 4096.
                const uint32_t dropped = sOutput.ringCount + frames - kDeviceBufferFrames;
                sOutput.ringRead = (sOutput.ringRead + dropped) % kDeviceBufferFrames;
                sOutput.ringCount -= dropped;
            }
            for (uint32_t f = 0; f < frames; ++f)
            {
                const uint32_t at = (sOutput.ringRead + sOutput.ringCount + f) % kDeviceBufferFrames;
                std::memcpy(sOutput.ring + at * kAudioHostChannels, block + f * kAudioHostChannels,
                            kAudioHostChannels * sizeof(int16_t));
            }
            sOutput.ringCount += frames;
        }
        // Counted for every sink, including the pulled device. Broadcast, because several steppers
        // may be waiting on different targets.
        sOutput.mixed += frames;
        pthread_cond_broadcast(&sOutput.done);
    }
    pthread_mutex_unlock(&sOutput.lock);
    return nullptr;
}

} // namespace

// Builds a 44-byte header for 16-bit PCM. For example, 2 channels at 48000 Hz give a byte rate of
// 192000 and a block align of 4.
void AudioHostWavHeader(uint8_t header[44], uint32_t channels, uint32_t rate, uint32_t dataBytes)
{
    std::memcpy(header, "RIFF", 4);
    putLe32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    putLe32(header + 16, 16);
    putLe16(header + 20, 1); // PCM
    putLe16(header + 22, static_cast<uint16_t>(channels));
    putLe32(header + 24, rate);
    putLe32(header + 28, rate * channels * 2);
    putLe16(header + 32, static_cast<uint16_t>(channels * 2));
    putLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    putLe32(header + 40, dataBytes);
}

bool AudioHostOpen(const sAudioHostSettings& settings)
{
    // Any running output is closed and joined first, so the assignments below never race a mixer
    // thread.
    AudioHostClose();
    int file = -1;
    if (settings.sink == eAudioHostSink::wav)
    {
        if (settings.wavPath == nullptr || settings.wavPath[0] == '\0')
        {
            AudioHostReport("Cannot write the sound: no WAV file named\n");
            return false;
        }
        // The file is truncated and given a header with no data before the thread starts, so even
        // an empty run leaves a valid WAV.
        file = ::open(settings.wavPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        uint8_t header[44];
        AudioHostWavHeader(header, kAudioHostChannels, kAudioHostRate, 0);
        if (file < 0 || !writeAll(file, header, sizeof header, 0))
        {
            AudioHostReport("Cannot write %s: %s\n", settings.wavPath, std::strerror(errno));
            if (file >= 0)
                ::close(file);
            return false;
        }
    }
    int16_t* ring = nullptr;
    if (settings.sink == eAudioHostSink::device)
        ring = static_cast<int16_t*>(std::calloc(kDeviceBufferFrames * kAudioHostChannels, sizeof(int16_t)));
    pthread_mutex_lock(&sOutput.lock);
    sOutput.settings = settings;
    sOutput.wavFile = file;
    sOutput.wavBytes = 0;
    sOutput.wavFailed = false;
    sOutput.requested = sOutput.mixed = 0;
    sOutput.ring = ring;
    sOutput.ringRead = sOutput.ringCount = 0;
    sOutput.stop = false;
    // A device sink whose ring could not be allocated fails just as a failed thread start does.
    // The new thread blocks on sOutput.lock until the unlock below.
    const bool started = (settings.sink != eAudioHostSink::device || ring != nullptr) &&
                         pthread_create(&sOutput.thread, nullptr, mixerThread, nullptr) == 0;
    // Named, so that tools counting the program's own allocations can tell
    // the mixer's apart.
    if (started)
        pthread_setname_np(sOutput.thread, "audio mixer");
    sOutput.open = started;
    pthread_mutex_unlock(&sOutput.lock);
    if (!started)
    {
        AudioHostReport("Cannot start the sound output\n");
        if (file >= 0)
            ::close(file);
        std::free(ring);
        // Reset without the lock, which is possible here because no mixer thread exists.
        sOutput.wavFile = -1;
        sOutput.ring = nullptr;
    }
    return started;
}

void AudioHostClose()
{
    pthread_mutex_lock(&sOutput.lock);
    if (!sOutput.open)
    {
        pthread_mutex_unlock(&sOutput.lock);
        return;
    }
    // The broadcast on wake lets the mixer see stop and exit. The broadcast on done releases
    // steppers, which return once open is false.
    sOutput.stop = true;
    sOutput.open = false;
    pthread_cond_broadcast(&sOutput.wake);
    pthread_cond_broadcast(&sOutput.done);
    const pthread_t thread = sOutput.thread;
    pthread_mutex_unlock(&sOutput.lock);
    // Joined with the lock released, because the mixer needs the lock to leave its loop.
    pthread_join(thread, nullptr);
    pthread_mutex_lock(&sOutput.lock);
    if (sOutput.wavFile >= 0)
        ::close(sOutput.wavFile);
    sOutput.wavFile = -1;
    std::free(sOutput.ring);
    sOutput.ring = nullptr;
    sOutput.ringCount = 0;
    pthread_mutex_unlock(&sOutput.lock);
}

bool AudioHostIsOpen()
{
    pthread_mutex_lock(&sOutput.lock);
    const bool open = sOutput.open;
    pthread_mutex_unlock(&sOutput.lock);
    return open;
}

void AudioHostStep(uint32_t frames)
{
    pthread_mutex_lock(&sOutput.lock);
    // Ignored by a pulled device, whose pulls drive the mixing, and for zero frames. Otherwise it
    // blocks until mixed reaches this caller's target or the output closes; for example, with 1000
    // requested, a step of 500 waits for 1500.
    if (sOutput.open && (sOutput.settings.sink != eAudioHostSink::device || sOutput.settings.deviceStepped) &&
        frames > 0)
    {
        sOutput.requested += frames;
        const uint64_t target = sOutput.requested;
        pthread_cond_signal(&sOutput.wake);
        while (sOutput.open && sOutput.mixed < target)
            pthread_cond_wait(&sOutput.done, &sOutput.lock);
    }
    pthread_mutex_unlock(&sOutput.lock);
}

uint64_t AudioHostFramesMixed()
{
    pthread_mutex_lock(&sOutput.lock);
    const uint64_t mixed = sOutput.mixed;
    pthread_mutex_unlock(&sOutput.lock);
    return mixed;
}

// Copies up to frames from the ring and fills the rest with silence; asked for 512 with 300 held,
// it copies 300 and zeroes 212. With no ring, as when closed or not a device, all of it is
// silence. The signal lets a pulled mixer refill the room just freed.
void AudioHostPull(int16_t* out, uint32_t frames, void*)
{
    pthread_mutex_lock(&sOutput.lock);
    uint32_t taken = 0;
    if (sOutput.ring != nullptr)
    {
        taken = frames < sOutput.ringCount ? frames : sOutput.ringCount;
        for (uint32_t f = 0; f < taken; ++f)
        {
            std::memcpy(out + f * kAudioHostChannels, sOutput.ring + sOutput.ringRead * kAudioHostChannels,
                        kAudioHostChannels * sizeof(int16_t));
            sOutput.ringRead = (sOutput.ringRead + 1) % kDeviceBufferFrames;
        }
        sOutput.ringCount -= taken;
        pthread_cond_signal(&sOutput.wake);
    }
    pthread_mutex_unlock(&sOutput.lock);
    std::memset(out + taken * kAudioHostChannels, 0, (frames - taken) * kAudioHostChannels * sizeof(int16_t));
}

bool AudioHostAttach(const sAudioHostSource& source)
{
    pthread_mutex_lock(&sMixSources.lock);
    // There is no duplicate check, so the same source attached twice takes two slots and is mixed
    // twice.
    const bool room = sMixSources.count < kMaxSources;
    if (room)
        sMixSources.list[sMixSources.count++] = source;
    pthread_mutex_unlock(&sMixSources.lock);
    return room;
}

void AudioHostDetach(const sAudioHostSource& source)
{
    pthread_mutex_lock(&sMixSources.lock);
    for (uint32_t i = 0; i < sMixSources.count; ++i)
    {
        // A source is identified by its mix function and user pointer together; one that is not
        // attached is ignored.
        if (sMixSources.list[i].mix == source.mix && sMixSources.list[i].user == source.user)
        {
            sMixSources.list[i] = sMixSources.list[--sMixSources.count];
            break;
        }
    }
    pthread_mutex_unlock(&sMixSources.lock);
}

void AudioHostSetReportFunction(AudioHostReportFunction report)
{
    pthread_mutex_lock(&sReportLock);
    // Under the same lock as AudioHostReport, so a report already under way finishes before the
    // function is replaced.
    sReport = report;
    pthread_mutex_unlock(&sReportLock);
}

void AudioHostReport(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters. The report lock is held during the call below, so
    // a report function must not call AudioHostReport itself.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&sReportLock);
    if (sReport != nullptr)
        sReport(line);
    else
        OSReport("%s", line);
    pthread_mutex_unlock(&sReportLock);
}
