/*
 * Holds the program-wide sound-event table and its lookups: linking a new event into an
 * animation's time-sorted ring, choosing the sound for a sound name and model, and finding an
 * animation's entry by name.
 */
#include "entities/anims/anim_sound_events.h"

namespace Entity
{

sCompAnimsGlobals gCompAnims;

void insertIntoList(sSoundEvent* event, sAnimWithSoundEvents* entry)
{
    sSoundEvent* first = entry->mFirst;
    sSoundEvent* walked = first;
    bool cameBack = false;
    // The walk advances while the new event is later than the walked one. An equal time stops it,
    // so a new event goes before existing events with that time.
    while (event->mTime > walked->mTime)
    {
        walked = walked->mNext;
        if (walked == first)
        {
            cameBack = true;
            break;
        }
    }
    // Before the walked event; after the whole ring is before the first.
    event->mNext = walked;
    event->mPrevious = walked->mPrevious;
    walked->mPrevious->mNext = event;
    walked->mPrevious = event;
    // mFirst moves only when the walk stopped at once on the first event, meaning the new event is
    // no later than it.
    if (walked == first && !cameBack)
        entry->mFirst = event;
}

sSoundEventSound* getAnimSound(const cFxString<char>& soundName, const cFxString<char>& modelName)
{
    for (sSoundEventSound& sound : gCompAnims.mSounds)
        if (sound.mUsed && sound.mSoundName == soundName && sound.mModelName == modelName)
            return &sound;
    for (sSoundEventSound& sound : gCompAnims.mSounds)
        if (sound.mUsed && sound.mSoundName == soundName && sound.mModelName.length() == 0)
            return &sound;
    return nullptr;
}

sAnimWithSoundEvents* findAnimSoundEvents(const cFxString<char16_t>& animName)
{
    for (int i = 0; i < gCompAnims.mAnimCount; ++i)
        if (gCompAnims.mAnims[i].mAnimName == animName)
            return &gCompAnims.mAnims[i];
    return nullptr;
}

} // namespace Entity
