// Loading and releasing projects, and the project's public calls.
//
// A load reads the file into the project's arena, then makes every record
// the system will need (new banks, categories, presets, prompts) before it
// links any of them in, so that a load that fails leaves the system as it
// was.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"
#include "platform/audio/format/project_reader.h"

namespace snd
{
namespace
{

// Per thread: the loading thread names the bytes it hands over, and another
// thread's load at the same time keeps its own name.
thread_local char tMemoryProjectName[256] = "";

// A category this load has made but not yet put in the system tree. Its parent may itself be
// pending, which is why commit links the entries in list order, parents before children.
struct sPendingCategory
{
    sCategory* node;
    sCategory* parent; // a system category, or the node of another pending one
    sPendingCategory* next;
};

// Matches a preset record from the file to a system preset of the same name (existing) or to one
// made for it (created). commit writes the record's properties into whichever one it is.
struct sPendingPreset
{
    sReverbPreset* existing; // replaced in place; else `created` is linked in
    sReverbPreset* created;
    const sReverbPresetRecord* record;
    sPendingPreset* next;
};

// What a load makes before it links anything in.
struct sPending
{
    // The list nodes come from scratch and go when it is released. The banks, categories, presets
    // and instance block they name come from the pool: dropPending frees them one by one, or
    // commit hands them to the system.
    cArena scratch; // the pending lists themselves
    sBank* banks = nullptr;
    sPendingCategory* categories = nullptr;
    sPendingPreset* presets = nullptr;
    void* instanceBlock = nullptr;

    ~sPending() = default;
};

// Names must match exactly; a bank is found by strcmp on its stored name.
sBank* findBank(sBank* list, const char* name)
{
    for (sBank* bank = list; bank != nullptr; bank = bank->next)
        if (std::strcmp(bank->name, name) == 0)
            return bank;
    return nullptr;
}

// Undoes prepare after a failed load by freeing everything made but not linked in. Banks are
// unlinked as they are freed. Among presets, only created ones are freed, since existing ones
// belong to the system.
void dropPending(sPending& pending)
{
    while (pending.banks != nullptr)
    {
        sBank* next = pending.banks->next;
        poolFree(pending.banks->name);
        poolFree(pending.banks->mediaPath);
        poolFree(pending.banks);
        pending.banks = next;
    }
    for (sPendingCategory* c = pending.categories; c != nullptr; c = c->next)
    {
        poolFree(c->node->name);
        poolFree(c->node);
    }
    for (sPendingPreset* p = pending.presets; p != nullptr; p = p->next)
    {
        if (p->created != nullptr)
        {
            poolFree(p->created->name);
            poolFree(p->created);
        }
    }
    // The instance block is freed here only while pending still owns it. commit moves it to the
    // project and nulls this field.
    poolFree(pending.instanceBlock);
    pending.categories = nullptr;
    pending.presets = nullptr;
    pending.instanceBlock = nullptr;
    pending.scratch.release();
}

// Resolves a name through the project's own bank records, whose bank fields prepare has just
// filled. A name that no record carries gives null, which prepare reports as a format error.
sBank* bankOfProject(const sProject& project, const char* name)
{
    for (uint32_t i = 0; i < project.bankCount; ++i)
        if (std::strcmp(project.banks[i].name, name) == 0)
            return project.banks[i].bank;
    return nullptr;
}

// The distinct banks each group's own events play from.
bool listGroupBanks(sProject& project, sGroup& group)
{
    // A group can list at most 256 distinct banks, and the 257th makes the function return false.
    // The repeat test comes before the limit test, so a repeated bank never counts against it.
    sBank* found[256];
    uint32_t count = 0;
    for (uint32_t e = 0; e < group.eventCount; ++e)
    {
        const sEventDef& def = group.events[e];
        for (uint32_t s = 0; s < def.soundCount; ++s)
        {
            const sDefinition& definition = project.definitions[def.sounds[s]];
            for (uint32_t n = 0; n < definition.entryCount; ++n)
            {
                sBank* bank = definition.entries[n].bank;
                // Entries with no bank are skipped.
                if (bank == nullptr)
                    continue;
                bool known = false;
                for (uint32_t k = 0; k < count && !known; ++k)
                    known = found[k] == bank;
                if (known)
                    continue;
                if (count == sizeof found / sizeof found[0])
                    return false;
                found[count++] = bank;
            }
        }
    }
    group.bankCount = count;
    // The arrays live in the project arena and go with it. With zero banks, a null array is
    // acceptable, hence the count > 0 test.
    group.banks = project.arena.allocateArray<sBank*>(count);
    group.held = project.arena.allocateArray<bool>(count);
    if (count > 0 && (group.banks == nullptr || group.held == nullptr))
        return false;
    std::memcpy(group.banks, found, sizeof(sBank*) * count);
    // Each subgroup gets a list of its own events' banks only. A parent's list does not include
    // its children's banks.
    for (uint32_t g = 0; g < group.groupCount; ++g)
        if (!listGroupBanks(project, group.groups[g]))
            return false;
    return true;
}

// Looks among the categories this load has already made, so two file categories of the same name
// under the same parent become one node.
sCategory* pendingChild(const sPending& pending, const sCategory* parent, const char* name)
{
    for (sPendingCategory* c = pending.categories; c != nullptr; c = c->next)
        if (c->parent == parent && sameName(c->node->name, name))
            return c->node;
    return nullptr;
}

sCategory* systemChild(const sCategory* parent, const char* name)
{
    for (sCategory* child = parent->firstChild; child != nullptr; child = child->nextSibling)
        if (sameName(child->name, name))
            return child;
    return nullptr;
}

// On success, node is the new category and the entry is appended to the pending list. On failure,
// node is null, and any scratch entry already taken goes when scratch is released.
bool addPendingCategory(sPending& pending, sCategory* parent, const char* name, float volume, float pitch,
                        uint32_t maxPlaybacks, uint32_t behaviour, sCategory*& node)
{
    sPendingCategory* entry = static_cast<sPendingCategory*>(pending.scratch.allocate(sizeof(sPendingCategory)));
    node = entry != nullptr ? newCategory(name, volume, pitch) : nullptr;
    if (node == nullptr)
        return false;
    node->maxPlaybacks = maxPlaybacks;
    node->behaviour = behaviour;
    entry->node = node;
    entry->parent = parent;
    // Kept in file order, so that they are linked in that order.
    sPendingCategory** last = &pending.categories;
    while (*last != nullptr)
        last = &(*last)->next;
    *last = entry;
    return true;
}

// The file's tree mapped onto the system's: a category of the same name under
// the same parent is the same category.
bool mapCategories(sSystem& system, sPending& pending, sFileCategory& file, sCategory* parent)
{
    // The file's root always becomes the system's master, whatever its name, and the root's own
    // volume and pitch are not applied here.
    if (parent == nullptr)
    {
        file.node = system.master;
    }
    else
    {
        // A category the system already has keeps its settings. The file's volume, pitch, limit
        // and behaviour are used only for categories made new.
        file.node = systemChild(parent, file.name);
        if (file.node == nullptr)
            file.node = pendingChild(pending, parent, file.name);
        if (file.node == nullptr && !addPendingCategory(pending, parent, file.name, file.volume, file.pitch,
                                                        file.maxPlaybacks, file.behaviour, file.node))
            return false;
    }
    // Children are mapped after their parent, so each child's parent is already a node, either
    // from the system or pending. For example, a file tree master/sfx/ui where the system has sfx
    // but not ui gives one pending ui under the system's sfx.
    for (uint32_t i = 0; i < file.childCount; ++i)
        if (!mapCategories(system, pending, file.children[i], file.node))
            return false;
    return true;
}

bool pendingHasMusic(const sPending& pending)
{
    for (sPendingCategory* c = pending.categories; c != nullptr; c = c->next)
        if (sameName(c->node->name, "music"))
            return true;
    return false;
}

// Makes, without linking in, everything the project needs: banks, entry and segment banks, group
// bank lists, categories, the music category, reverb presets and the instance block. Any step may
// fail and leave a reason in why; the caller then drops whatever pending holds.
FMOD_RESULT prepare(sSystem& system, sProject& project, sPending& pending, char* why, size_t whySize)
{
    for (uint32_t i = 0; i < project.bankCount; ++i)
    {
        sBankRecord& record = project.banks[i];
        // A bank already in the system, or one made earlier in this load for a repeated record
        // name, is shared rather than made again.
        record.bank = findBank(system.banks, record.name);
        if (record.bank == nullptr)
            record.bank = findBank(pending.banks, record.name);
        if (record.bank != nullptr)
            continue; // held already: not added a second time
        sBank* bank = static_cast<sBank*>(poolAlloc(sizeof(sBank)));
        if (bank == nullptr)
            return FMOD_ERR_MEMORY;
        // Zeroing starts state as unloaded, the first enumerator, with the projects and holds
        // counts at 0 and the flags false.
        std::memset(bank, 0, sizeof *bank);
        bank->name = poolString(record.name);
        bank->mediaPath = poolString(system.mediaPath);
        bank->streamed = (record.value & kBankRecordStreamed) != 0;
        // The bank is linked into pending before the string checks, so if a poolString fails,
        // dropPending still frees the bank.
        bank->next = pending.banks;
        pending.banks = bank;
        if (bank->name == nullptr || bank->mediaPath == nullptr)
            return FMOD_ERR_MEMORY;
        record.bank = bank;
    }
    for (uint32_t d = 0; d < project.definitionCount; ++d)
    {
        sDefinition& definition = project.definitions[d];
        for (uint32_t e = 0; e < definition.entryCount; ++e)
        {
            sEntry& entry = definition.entries[e];
            // Only waveform entries are resolved to a bank of the project.
            if (entry.type != kEntryWaveform)
                continue;
            entry.bank = bankOfProject(project, entry.bankName);
            if (entry.bank == nullptr)
            {
                std::snprintf(why, whySize, "sound definition \"%s\" plays from bank \"%s\", which no bank record names",
                              definition.name, entry.bankName);
                return FMOD_ERR_FORMAT;
            }
        }
    }
    for (uint32_t s = 0; s < project.segmentCount; ++s)
    {
        sSegment& segment = project.segments[s];
        segment.bank = bankOfProject(project, segment.bankName);
        if (segment.bank == nullptr)
        {
            std::snprintf(why, whySize, "music segment %u plays from bank \"%s\", which no bank record names",
                          segment.id, segment.bankName);
            return FMOD_ERR_FORMAT;
        }
    }
    for (uint32_t g = 0; g < project.groupCount; ++g)
    {
        if (!listGroupBanks(project, project.groups[g]))
        {
            std::snprintf(why, whySize, "a group's events play from more than 256 banks");
            return FMOD_ERR_FORMAT;
        }
    }
    if (!mapCategories(system, pending, project.rootCategory, nullptr))
        return FMOD_ERR_MEMORY;
    // A music category is made under master with volume 1 when neither the system nor this load
    // has one, so commit can always find one for the music system.
    sCategory* music = nullptr;
    if (findCategory(system.master, "music") == nullptr && !pendingHasMusic(pending) &&
        !addPendingCategory(pending, system.master, "music", 1.0f, 0.0f, 0, 1, music))
        return FMOD_ERR_MEMORY;
    for (uint32_t r = 0; r < project.reverbCount; ++r)
    {
        const sReverbPresetRecord& record = project.reverbs[r];
        sPendingPreset* entry = static_cast<sPendingPreset*>(pending.scratch.allocate(sizeof(sPendingPreset)));
        if (entry == nullptr)
            return FMOD_ERR_MEMORY;
        entry->record = &record;
        // A system preset of the same name is matched first, then one made earlier in this load. A
        // name repeated in the file therefore makes one preset, and commit leaves it with the last
        // record's properties.
        for (sReverbPreset* p = system.presets; p != nullptr && entry->existing == nullptr; p = p->next)
            if (std::strcmp(p->name, record.name) == 0)
                entry->existing = p;
        for (sPendingPreset* p = pending.presets; p != nullptr && entry->existing == nullptr; p = p->next)
            if (p->created != nullptr && std::strcmp(p->created->name, record.name) == 0)
                entry->existing = p->created;
        if (entry->existing == nullptr)
        {
            entry->created = static_cast<sReverbPreset*>(poolAlloc(sizeof(sReverbPreset)));
            if (entry->created == nullptr)
                return FMOD_ERR_MEMORY;
            std::memset(entry->created, 0, sizeof(sReverbPreset));
            entry->created->name = poolString(record.name);
            if (entry->created->name == nullptr)
            {
                poolFree(entry->created);
                entry->created = nullptr;
                return FMOD_ERR_MEMORY;
            }
        }
        sPendingPreset** last = &pending.presets;
        while (*last != nullptr)
            last = &(*last)->next;
        *last = entry;
    }
    // The limit is checked before any allocation, and the report gives both the requested size and
    // the limit.
    if (project.instanceMemory > kProjectMaxInstanceMemory)
    {
        std::snprintf(why, whySize, "it asks for %u bytes of instance memory, more than %u", project.instanceMemory,
                      kProjectMaxInstanceMemory);
        return FMOD_ERR_MEMORY;
    }
    // Zero instance memory takes no block, so instanceBlock stays null.
    if (project.instanceMemory > 0)
    {
        pending.instanceBlock = poolAlloc(project.instanceMemory);
        if (pending.instanceBlock == nullptr)
            return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}

// categoryIndex points into the depth-first category table, whose nodes mapCategories set. This
// runs in commit after the pending categories are linked, so every node is already in the tree.
void linkEvents(sGroup& group, sFileCategory** categories)
{
    for (uint32_t e = 0; e < group.eventCount; ++e)
        group.events[e].category = categories[group.events[e].categoryIndex]->node;
    for (uint32_t g = 0; g < group.groupCount; ++g)
        linkEvents(group.groups[g], categories);
}

// Nothing here can fail, because prepare made everything in advance. Pending banks are moved to
// the front of the system list, which reverses their order.
void commit(sSystem& system, sProject& project, sPending& pending)
{
    while (pending.banks != nullptr)
    {
        sBank* next = pending.banks->next;
        pending.banks->next = system.banks;
        system.banks = pending.banks;
        pending.banks = next;
    }
    // Counted once per record, whether the bank is new or shared. releaseProject calls bankRelease
    // once per record, which keeps the count balanced.
    for (uint32_t i = 0; i < project.bankCount; ++i)
        ++project.banks[i].bank->projects;
    for (sPendingCategory* c = pending.categories; c != nullptr; c = c->next)
        linkCategory(system, *c->parent, *c->node);
    pending.categories = nullptr;
    for (uint32_t g = 0; g < project.groupCount; ++g)
        linkEvents(project.groups[g], project.categories);
    for (sPendingPreset* p = pending.presets; p != nullptr; p = p->next)
    {
        // A preset of a name already known is replaced by the later one.
        sReverbPreset* preset = p->existing != nullptr ? p->existing : p->created;
        preset->properties = p->record->properties;
        if (p->created != nullptr)
        {
            // New presets are appended, keeping the system list in load order.
            sReverbPreset** last = &system.presets;
            while (*last != nullptr)
                last = &(*last)->next;
            *last = p->created;
        }
    }
    pending.presets = nullptr;
    project.instanceBlock = pending.instanceBlock;
    pending.instanceBlock = nullptr;
    // The serial tells this project apart from a later one at the same address.
    project.projectSerial = ++system.projectSerial;
    // The project is appended, so getInfo's index for a project is its position in load order
    // among the projects still loaded.
    sProject** last = &system.projects;
    while (*last != nullptr)
        last = &(*last)->next;
    *last = &project;
    // A project with music gets this far only when the system had no music project; loadProject
    // checks that.
    if (project.hasMusic)
    {
        system.music.project = &project;
        system.music.category = findCategory(system.master, "music");
    }
}

// The record was built with placement new, so it is destroyed explicitly and then returned to the
// pool. The instance block is freed by releaseProject, not here.
void destroyProject(sProject& project)
{
    project.~sProject();
    poolFree(&project);
}

// Each next pointer is read before the kill, so the walk does not depend on the killed instance.
// The info-only description is killed too, and the event's lists are then cleared.
void killGroupInstances(sSystem& system, sGroup& group)
{
    for (uint32_t e = 0; e < group.eventCount; ++e)
    {
        sEventDef& def = group.events[e];
        for (sInstance* instance = def.instances; instance != nullptr;)
        {
            sInstance* next = instance->nextInEvent;
            killInstance(system, *instance);
            instance = next;
        }
        def.instances = nullptr;
        if (def.info != nullptr)
            killInstance(system, *def.info);
        def.info = nullptr;
    }
    for (uint32_t g = 0; g < group.groupCount; ++g)
        killGroupInstances(system, group.groups[g]);
}

// Any non-null pointer counts while a system exists.
sProject* liveProject(FMOD::EventProject* project)
{
    return gSystem != nullptr && project != nullptr ? static_cast<sProject*>(project) : nullptr;
}

} // namespace

FMOD_RESULT loadProject(sSystem& system, const uint8_t* data, size_t size, const char* fileName, sProject** out)
{
    *out = nullptr;
    char stem[256] = "";
    if (fileName != nullptr)
        fileStem(fileName, stem, sizeof stem);
    // This names the project in the report: the file name, else the name set by
    // AudioHostNameMemoryProject on this thread, else a fixed phrase.
    const char* described = fileName != nullptr     ? fileName
                            : tMemoryProjectName[0] ? tMemoryProjectName
                                                    : "given from memory";
    void* memory = poolAlloc(sizeof(sProject));
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    sProject* project = new (memory) sProject();
    char why[256] = "";
    FMOD_RESULT result = readProject(data, size, stem, *project, why, sizeof why);
    // Only one project with music can be loaded at a time. A second one is refused with
    // FMOD_ERR_MUSIC_LOADED before prepare makes anything.
    if (result == FMOD_OK && project->hasMusic && system.music.project != nullptr)
    {
        std::snprintf(why, sizeof why, "it has interactive music, and the project \"%s\" already has",
                      system.music.project->name);
        result = FMOD_ERR_MUSIC_LOADED;
    }
    sPending pending;
    if (result == FMOD_OK)
        result = prepare(system, *project, pending, why, sizeof why);
    // Prompts are made after prepare, so a failure in either step reaches the same cleanup. On
    // failure, musicPreparePrompts has already returned any prompts it took.
    if (result == FMOD_OK && project->hasMusic)
        result = musicPreparePrompts(system, *project);
    if (result != FMOD_OK)
    {
        // A memory failure that carries no reason of its own gets a generic one.
        if (result == FMOD_ERR_MEMORY && why[0] == '\0')
            std::snprintf(why, sizeof why, "the pool has no room for it");
        char spelled[512];
        AudioHostReport("Cannot load the event project %s: %s\n",
                        fileName != nullptr ? discSpelling(fileName, spelled, sizeof spelled) : described,
                        why);
        // Pending still owns the instance block at this point, so dropPending frees it before the
        // project record goes.
        dropPending(pending);
        destroyProject(*project);
        return result;
    }
    // From here the system owns the project and everything prepare made.
    commit(system, *project, pending);
    *out = project;
    return FMOD_OK;
}

// The order matters: the music is forgotten first, then each group's instances are killed and its
// bank holds dropped, then each bank record is released. Only after that is the project unlinked
// and freed.
void releaseProject(sSystem& system, sProject& project)
{
    if (system.music.project == &project)
        musicForgetProject(system);
    for (uint32_t g = 0; g < project.groupCount; ++g)
    {
        killGroupInstances(system, project.groups[g]);
        groupUnhold(system, project.groups[g], true);
    }
    for (uint32_t i = 0; i < project.bankCount; ++i)
        bankRelease(system, *project.banks[i].bank);
    // Unlinking moves every later project's getInfo index down by one.
    for (sProject** link = &system.projects; *link != nullptr; link = &(*link)->next)
    {
        if (*link == &project)
        {
            *link = project.next;
            break;
        }
    }
    // The instance block is freed here because destroyProject does not free it.
    poolFree(project.instanceBlock);
    destroyProject(project);
}

} // namespace snd

using namespace snd;

void AudioHostNameMemoryProject(const char* fileName)
{
    // The name is cut to 255 characters. A null name clears it, so later memory loads on this
    // thread fall back to the fixed phrase. Otherwise the name stays for every later load on this
    // thread until it is changed.
    std::snprintf(tMemoryProjectName, sizeof tMemoryProjectName, "%s", fileName != nullptr ? fileName : "");
}

// index counts the projects before this one in load order. Either output may be null to skip it.
// The name points into the project's own record.
FMOD_RESULT FMOD::EventProject::getInfo(int* index, char** name)
{
    return withRecord([this] { return liveProject(this); }, [=](sProject& project) {
        if (index != nullptr)
        {
            int i = 0;
            for (sProject* p = gSystem->projects; p != nullptr && p != &project; p = p->next)
                ++i;
            *index = i;
        }
        if (name != nullptr)
            *name = const_cast<char*>(project.name);
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventProject::getNumGroups(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveProject(this); }, [count](sProject& project) {
        *count = static_cast<int>(project.groupCount);
        return FMOD_OK;
    });
}

// The bool argument is ignored. index must lie within the project's top-level groups.
FMOD_RESULT FMOD::EventProject::getGroupByIndex(int index, bool, EventGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = nullptr;
    return withRecord([this] { return liveProject(this); }, [=](sProject& project) {
        if (index < 0 || static_cast<uint32_t>(index) >= project.groupCount)
            return FMOD_ERR_INVALID_PARAM;
        *group = &project.groups[index];
        return FMOD_OK;
    });
}

// Runs releaseProject on the resolved record. Instances and prompts of the project stay behind as
// dead records that can be reused.
FMOD_RESULT FMOD::EventProject::release()
{
    return withRecord([this] { return liveProject(this); }, [](sProject& project) {
        releaseProject(*gSystem, project);
        return FMOD_OK;
    });
}
