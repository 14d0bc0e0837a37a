// Reverb zones placed in the world: their properties, place and switch are
// stored and reported; no reverb is rendered.
#include "platform/audio/events/system.h"

namespace snd
{
namespace
{

// The zone behind a public pointer, if the system still has it.
sReverb* liveReverb(FMOD::EventReverb* reverb)
{
    // With no event system, every reverb call below returns FMOD_ERR_INVALID_PARAM through
    // withRecord.
    if (gSystem == nullptr)
        return nullptr;
    // The search only compares addresses and never reads through the given pointer, so a released
    // reverb is simply not found.
    for (sReverb* r = gSystem->reverbs; r != nullptr; r = r->next)
        if (r == reverb)
            return r;
    return nullptr;
}

} // namespace
} // namespace snd

using namespace snd;

FMOD_RESULT FMOD::EventReverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    // The null check comes before the lock is taken; a null argument gives the same result as a
    // reverb that was not found.
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveReverb(this); }, [properties](sReverb& reverb) {
        reverb.properties = *properties;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveReverb(this); }, [properties](sReverb& reverb) {
        *properties = reverb.properties;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance)
{
    // Written as negated comparisons so that NaN is rejected too: min 5 with max 2 fails, and min
    // 3 with max 3 passes.
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveReverb(this); }, [=](sReverb& reverb) {
        if (position != nullptr)
            reverb.position = *position;
        reverb.minDistance = minDistance;
        reverb.maxDistance = maxDistance;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance)
{
    // Each output is optional, and a null one is skipped rather than rejected, unlike
    // getProperties and getActive.
    return withRecord([this] { return liveReverb(this); }, [=](sReverb& reverb) {
        if (position != nullptr)
            *position = reverb.position;
        if (minDistance != nullptr)
            *minDistance = reverb.minDistance;
        if (maxDistance != nullptr)
            *maxDistance = reverb.maxDistance;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::setActive(bool active)
{
    return withRecord([this] { return liveReverb(this); }, [active](sReverb& reverb) {
        reverb.active = active;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return withRecord([this] { return liveReverb(this); }, [active](sReverb& reverb) {
        *active = reverb.active;
        return FMOD_OK;
    });
}

FMOD_RESULT FMOD::EventReverb::release()
{
    return withRecord([this] { return liveReverb(this); }, [](sReverb& reverb) {
        // Walking the links themselves unlinks the head and a middle zone by the same assignment;
        // gSystem is non-null here because liveReverb found the zone under this lock.
        for (sReverb** link = &gSystem->reverbs; *link != nullptr; link = &(*link)->next)
        {
            if (*link == &reverb)
            {
                *link = reverb.next;
                break;
            }
        }
        // The block is freed only after it is unlinked, so a later call on this pointer fails the
        // search and returns FMOD_ERR_INVALID_PARAM.
        poolFree(&reverb);
        return FMOD_OK;
    });
}
