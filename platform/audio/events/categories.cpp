// The category tree: one tree for the system, with "master" at its root;
// projects add their categories to it by name.
#include <cstring>
#include <new>

#include "platform/audio/events/system.h"

namespace snd
{

// Builds an unlinked node in pool memory with behaviour 1. It returns null, leaving nothing
// allocated, when either allocation fails.
sCategory* newCategory(const char* name, float volume, float pitch)
{
    void* memory = poolAlloc(sizeof(sCategory));
    if (memory == nullptr)
        return nullptr;
    sCategory* category = new (memory) sCategory();
    category->name = poolString(name);
    if (category->name == nullptr)
    {
        poolFree(memory);
        return nullptr;
    }
    category->volume = volume;
    category->pitch = pitch;
    category->behaviour = 1;
    return category;
}

// Appends child after parent's last child and gives it the next system-wide index. Create counts
// master as 1, so the first linked category gets index 1.
void linkCategory(sSystem& system, sCategory& parent, sCategory& child)
{
    child.parent = &parent;
    child.index = system.categoryCount++;
    sCategory** last = &parent.firstChild;
    while (*last != nullptr)
        last = &(*last)->nextSibling;
    *last = &child;
}

// Searches from and its descendants only, never from's siblings. Names are matched with case
// ignored through sameName, and the first match in depth-first order is returned.
sCategory* findCategory(sCategory* from, const char* name)
{
    // Depth first, without recursion: the tree may be as deep as projects nest it.
    for (sCategory* category = from; category != nullptr;)
    {
        if (sameName(category->name, name))
            return category;
        if (category->firstChild != nullptr)
        {
            category = category->firstChild;
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling, stopping at from so the walk
        // stays inside its subtree.
        while (category != nullptr && category != from && category->nextSibling == nullptr)
            category = category->parent;
        if (category == nullptr || category == from)
            return nullptr;
        category = category->nextSibling;
    }
    return nullptr;
}

// Also true when category is ancestor itself. A null category gives false.
bool categoryWithin(const sCategory* category, const sCategory* ancestor)
{
    for (; category != nullptr; category = category->parent)
        if (category == ancestor)
            return true;
    return false;
}

// Product of the volumes from the node up to the root. For example, 0.5 under 0.8 under master at
// 1.0 gives 0.4.
float categoryChainVolume(const sCategory* category)
{
    float volume = 1.0f;
    for (; category != nullptr; category = category->parent)
        volume *= category->volume;
    return volume;
}

// A category counts as paused when it or any of its ancestors is paused.
bool categoryChainPaused(const sCategory* category)
{
    for (; category != nullptr; category = category->parent)
        if (category->paused)
            return true;
    return false;
}

// Frees a node, every sibling after it and all their descendants. It recurses once per level of
// depth and loops across siblings.
void freeCategories(sCategory* category)
{
    while (category != nullptr)
    {
        freeCategories(category->firstChild);
        sCategory* next = category->nextSibling;
        poolFree(category->name);
        poolFree(category);
        category = next;
    }
}

namespace
{

sCategory* liveCategory(FMOD::EventCategory* category)
{
    // Any category pointer counts as live while an event system exists.
    return gSystem != nullptr ? static_cast<sCategory*>(category) : nullptr;
}

} // namespace

} // namespace snd

using namespace snd;

FMOD_RESULT FMOD::EventCategory::getInfo(int* index, char** name)
{
    return withRecord([this] { return liveCategory(this); }, [=](sCategory& category) {
        if (index != nullptr)
            *index = static_cast<int>(category.index);
        if (name != nullptr)
            *name = category.name;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventCategory::setVolume(float volume)
{
    // Negative volumes are refused, and so is NaN, since !(volume >= 0) is true for it. Volumes
    // above 1 are stored as 1.
    if (!(volume >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveCategory(this); }, [volume](sCategory& category) {
        category.volume = volume > 1.0f ? 1.0f : volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventCategory::getVolume(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveCategory(this); }, [volume](sCategory& category) {
        *volume = category.volume;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventCategory::setPaused(bool paused)
{
    return withRecord([this] { return liveCategory(this); }, [paused](sCategory& category) {
        category.paused = paused;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventCategory::getPaused(bool* paused)
{
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveCategory(this); }, [paused](sCategory& category) {
        *paused = category.paused;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventCategory::stopAllEvents()
{
    // Stops every non-idle instance whose event's category lies within this one, and stops the
    // music when its category does too.
    return withRecord([this] { return liveCategory(this); }, [](sCategory& category) {
        sSystem& system = *gSystem;
        for (sInstance* instance = system.instances; instance != nullptr; instance = instance->nextAll)
        {
            sEventDef* def = liveDef(*instance);
            if (def != nullptr && instance->state != eInstanceState::idle && categoryWithin(def->category, &category))
                stopInstance(system, *instance, true, true);
        }
        if (system.music.playing != nullptr && categoryWithin(system.music.category, &category))
            musicStop(system);
        return FMOD_OK;
    });
}
