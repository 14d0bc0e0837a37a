// 64 playing 3D event entities updated as a level updates them each frame:
// each reads its table (request, name, volume, position and ranges) and
// sets the event's volume and 3D attributes under the audio manager's lock.
// Beside it, in the same run: the same middleware calls made directly under
// the lock, and the same table reads by plain Lua path reads. Reported as
// entity updates per second. Target: at least 100,000 entity updates per
// second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/audio/audio_entities.h"
#include "entities/entity.h"
#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/format/bank_format.h"
#include "platform/dvd/dvd.h"
#include "services/audio/audio_manager.h"
#include "tools/audio/sound_model.h"

namespace
{

// This is also the event's maximum instance count, so all 64 entities can play the event at the
// same moment.
constexpr int kEvents = 64;

// Parent directories are created first, so nested disc paths such as Sound/Wii can be written into
// a fresh temporary root.
void write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A disc with the project "bench": world/hum, a 3D loop that may play 64
// times at once; the manager started over it, the project loaded.
struct sAudioSetUp
{
    // This is the temporary directory used as the disc root. The destructor deletes it.
    std::string mRoot;

    sAudioSetUp()
    {
        hcBaseInit(0, nullptr, false, false);
        auto* heap = new cFxMemoryHeapPassThru();
        heap->init("BenchHeap", 1 << 28);
        // The Lua heaps are set only if no earlier set-up has set them. The middleware and
        // undecided heaps are replaced unconditionally.
        if (Mem::luaSmallAllocs == nullptr)
            Mem::luaSmallAllocs = Mem::luaLargeAllocs = heap;
        Mem::fmod = Mem::undecided = heap;

        // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a writable
        // array rather than a literal pointer.
        char path[] = "/tmp/audio_entities_bench_XXXXXX";
        mRoot = mkdtemp(path);
        AudioTool::sBankSample sample;
        sample.mName = "hum";
        sample.mMode = snd::kSamplePcm16 | snd::kSampleLoop;
        sample.mFrequency = 22050;
        // 2,205 samples at 22,050 Hz is 0.1 s of sound. The loop ends on the last sample index,
        // 2,204. The data holds two bytes per 16-bit sample, 4,410 in all.
        sample.mLengthSamples = 2205;
        sample.mLoopEnd = 2204;
        sample.mData.assign(2205 * 2, 0x10);
        AudioTool::sProject project;
        project.mName = "bench";
        AudioTool::sBank bank;
        bank.mName = "benchLoops";
        bank.mSamples.push_back(sample);
        project.mBanks.push_back(bank);
        AudioTool::sDefinition hum;
        hum.mName = "hum";
        AudioTool::sEntry entry;
        entry.mWaveName = "hum";
        entry.mBankName = "benchLoops";
        hum.mEntries.push_back(entry);
        project.mDefinitions.push_back(hum);
        AudioTool::sEvent event;
        event.mName = "hum";
        event.m3D = true;
        event.mMaxInstances = kEvents;
        event.mLayers.push_back({0});
        AudioTool::sGroup world;
        world.mName = "world";
        world.mEvents.push_back(event);
        project.mGroups.push_back(world);
        // The project and bank bytes are written to the disc paths before the disc root is set and
        // the project loaded.
        write(mRoot + "/Sound/Wii/bench.fev", AudioTool::writeProject(project));
        write(mRoot + "/Sound/Wii/benchLoops.fsb", AudioTool::writeBank(bank));
        // Disc reads must point at the temporary root before project_load runs.
        DVDSetDiscRoot(mRoot.c_str());

        sAudioHostSettings silence;
        AudioHostOpen(silence);
        Audio::cAudioManager::audioManager_init();
        // If loading fails, nothing is preloaded, and the benchmarks still run.
        if (FMOD::EventProject* loaded = Audio::cAudioManager::project_load("bench.fev"))
            Audio::cAudioManager::soundProject_preload(*loaded);
    }
    // Tear-down runs in the reverse order of set-up: manager, then audio host, then disc root,
    // then files.
    ~sAudioSetUp()
    {
        Audio::cAudioManager::audioManager_deinit();
        AudioHostClose();
        DVDSetDiscRoot(nullptr);
        std::error_code ignored;
        // This uses the error_code overload, so a failed removal does not throw from a destructor.
        std::filesystem::remove_all(mRoot, ignored);
    }
};

sAudioSetUp& setUp()
{
    // The function-local static sets up once per process, on the first sEntities, and tears down
    // at program exit.
    static sAudioSetUp audio;
    return audio;
}

std::string tables()
{
    // Each row sets position x to the event's index, so e3 sits at (3, 1, 2). The direct-call
    // benchmark passes that same position.
    std::string chunk = "g_audio = {}\n";
    for (int i = 0; i < kEvents; ++i)
        chunk +=
            "g_audio.e" + std::to_string(i) +
            " = { soundEventName = 'hum', parentProject = 'bench', SoundEventPath = 'world', "
            "writeToCppFrequency = 1, isPlaying = true, volume = 0.5, minimumRange = 2, maximumRange = 40, "
            "position = { x = " +
            std::to_string(i) + ", y = 1, z = 2 } }\n";
    return chunk;
}

// The entities, loaded and started.
struct sEntities
{
    // First: the script below needs the heaps.
    bool mReady = (setUp(), true);
    Entity::cEntityMngr mManager;
    Script::cScript mScript{"bench"};
    // Members are initialised in declaration order, so mReady calls setUp() before mManager,
    // mScript and mOwner are built.
    Entity::iEntityOwner mOwner{mManager, kEvents, "g_audio"};
    std::vector<Entity::cAudioEvent*> mEvents;

    sEntities()
    {
        // The tables must exist before createFromLua reads each g_audio/eN path.
        luaL_dostring(mScript.getLuaState(), tables().c_str());
        for (int i = 0; i < kEvents; ++i)
        {
            auto* event = static_cast<Entity::cAudioEvent*>(Entity::cAudioEvent::createFromLua(
                mOwner, mScript, cFxString<char>::format("g_audio/e%d", i), nullptr));
            event->loadAssets(*Mem::undecided);
            // One update runs before timing, so first-update work falls outside the timed loop.
            event->update(0.0f, 0.016f);
            mEvents.push_back(event);
        }
    }
    // Each event's assets are unloaded before the event is destroyed.
    ~sEntities()
    {
        for (Entity::cAudioEvent* event : mEvents)
        {
            event->unloadAssets();
            event->destroy();
        }
    }
};

void BM_AudioEventEntitiesUpdate(benchmark::State& state)
{
    sEntities entities;
    for (auto _ : state)
    {
        for (Entity::cAudioEvent* event : entities.mEvents)
            benchmark::DoNotOptimize(event->update(1.0f, 0.016f));
    }
    // Items count entity updates, 64 per iteration.
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_AudioEventEntitiesUpdate);

// The reference: the same middleware calls on the same events, made directly.
void BM_SameMiddlewareCallsDirectly(benchmark::State& state)
{
    sEntities entities;
    // The w = 1 vector is passed for each of the three vector arguments after the position.
    const cFxVector4 zero(0.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            FMOD::Event* event = entities.mEvents[i]->getEvent();
            // The lock brackets only setVolume, as the entity sets the event's volume under the
            // manager's lock.
            Audio::cAudioManager::mutexWait();
            event->setVolume(0.5f);
            Audio::cAudioManager::mutexRelease();
            // The position (i, 1, 2) and the ranges 2 and 40 match what each entity reads from its
            // table.
            Audio::cAudioManager::event_set3DProperties(event, cFxVector4(float(i), 1.0f, 2.0f, 1.0f), zero,
                                                        zero, 2.0f, 40.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SameMiddlewareCallsDirectly);

// The reference: the entity's table reads, by path, without the middleware.
void BM_SameFieldsReadFromLua(benchmark::State& state)
{
    sEntities entities;
    Script::cScript& script = entities.mScript;
    // The paths are formatted before timing, so string building is not measured.
    std::vector<cFxString<char>> paths;
    for (int i = 0; i < kEvents; ++i)
        paths.push_back(cFxString<char>::format("g_audio/e%d", i));
    for (auto _ : state)
    {
        for (const cFxString<char>& path : paths)
        {
            bool playing = false;
            cFxString<char> name;
            float volume = 0, minimum = 0, maximum = 0;
            cFxVector4 position;
            script.tryReadBool(path, "isPlaying", playing);
            script.tryReadString(path, "soundEventName", name);
            script.tryReadFloat(path, "volume", volume);
            script.tryReadXyz(path, "position", position);
            script.tryReadFloat(path, "minimumRange", minimum);
            script.tryReadFloat(path, "maximumRange", maximum);
            // Passing position to DoNotOptimize keeps the reads that fill it from being treated as
            // dead.
            benchmark::DoNotOptimize(position);
        }
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_SameFieldsReadFromLua);

} // namespace
