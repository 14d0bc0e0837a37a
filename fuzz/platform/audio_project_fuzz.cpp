// libFuzzer target: arbitrary bytes loaded as an event project from memory,
// as the game loads its projects. A damaged file must be refused (one
// message, no project) and a loaded one released again, never a read outside
// the bytes, a crash, a hang or a leak.

#include <cstddef>
#include <cstdint>

#include "platform/audio/audio_host.h"
#include "platform/audio/fmod.h"

namespace
{

FMOD::EventSystem* gSystem = nullptr;

void ignore(const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    AudioHostSetReportFunction(ignore);
    FMOD_EventSystem_Create(&gSystem);
    gSystem->init(8, 0, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0; // a length of 0 means a file name, not bytes
    FMOD_EVENT_LOADINFO info = {};
    info.size = sizeof info;
    info.loadFromMemoryLength = static_cast<unsigned int>(size);
    FMOD::EventProject* project = nullptr;
    if (gSystem->load(reinterpret_cast<const char*>(data), &info, &project) == FMOD_OK)
    {
        int groups = 0;
        project->getNumGroups(&groups);
        for (int i = 0; i < groups; ++i)
        {
            FMOD::EventGroup* group = nullptr;
            char* name = nullptr;
            project->getGroupByIndex(i, false, &group);
            group->getInfo(nullptr, &name);
        }
        FMOD::MusicSystem* music = nullptr;
        gSystem->getMusicSystem(&music);
        FMOD_MUSIC_ITERATOR cues = {};
        for (music->getCues(&cues); cues.value != nullptr; music->getNextCue(&cues))
        {
            FMOD::MusicPrompt* prompt = nullptr;
            music->prepareCue(cues.value->id, &prompt);
        }
        project->release();
    }
    return 0;
}
