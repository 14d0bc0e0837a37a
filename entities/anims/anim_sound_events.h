// The program-wide table of animation sound events, filled once at boot by
// the sound-event script: per animation name a ring of events sorted by
// time, and the few sounds the events name. Written only during boot, read
// afterwards.
#pragma once

#include "foundation/text/string.h"

namespace Entity
{

// One timed event of one animation, linked in a ring (a new event links to
// itself).
struct sSoundEvent
{
    float mTime = 0.0f;
    cFxString<char> mSoundName;
    sSoundEvent* mNext = nullptr;
    sSoundEvent* mPrevious = nullptr;
};

// The events of one animation; mFirst is the earliest.
struct sAnimWithSoundEvents
{
    cFxString<char16_t> mAnimName;
    sSoundEvent* mFirst = nullptr;
};

// A sound an event may play, for one model or (empty model name) any.
struct sSoundEventSound
{
    bool mUsed = false;
    cFxString<char> mSoundName;
    cFxString<char> mModelName;
    cFxString<char16_t> mEventName;
    cFxString<char16_t> mEventPath;
    float mVolume = 0.0f;
    float mRange1 = 0.0f;
    float mRange2 = 0.0f;
};

struct sCompAnimsGlobals
{
    static constexpr int kMaxAnims = 96;
    static constexpr int kMaxEvents = 96;
    static constexpr int kMaxSounds = 5;

    sAnimWithSoundEvents mAnims[kMaxAnims];
    int mAnimCount = 0;
    sSoundEvent mEvents[kMaxEvents];
    int mEventCount = 0;
    sSoundEventSound mSounds[kMaxSounds];
};

extern sCompAnimsGlobals gCompAnims;

// Links the event into the entry's ring before the first event with a time
// not below its own (at the end when there is none); an event before every
// other becomes the first.
void insertIntoList(sSoundEvent* event, sAnimWithSoundEvents* entry);

// The first used sound of that sound and model name, else the first of that
// sound name for any model, else null. Names compare exactly.
sSoundEventSound* getAnimSound(const cFxString<char>& soundName, const cFxString<char>& modelName);

// The table entry of an animation name, or null.
sAnimWithSoundEvents* findAnimSoundEvents(const cFxString<char16_t>& animName);

} // namespace Entity
