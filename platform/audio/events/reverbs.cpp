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
    if (gSystem == nullptr)
        return nullptr;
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
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr || properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    reverb->properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr || properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = reverb->properties;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance)
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr || !(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return FMOD_ERR_INVALID_PARAM;
    if (position != nullptr)
        reverb->position = *position;
    reverb->minDistance = minDistance;
    reverb->maxDistance = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance)
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (position != nullptr)
        *position = reverb->position;
    if (minDistance != nullptr)
        *minDistance = reverb->minDistance;
    if (maxDistance != nullptr)
        *maxDistance = reverb->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::setActive(bool active)
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    reverb->active = active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::getActive(bool* active)
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr || active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = reverb->active;
    return FMOD_OK;
}

FMOD_RESULT FMOD::EventReverb::release()
{
    cLock lock;
    sReverb* reverb = liveReverb(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    for (sReverb** link = &gSystem->reverbs; *link != nullptr; link = &(*link)->next)
    {
        if (*link == reverb)
        {
            *link = reverb->next;
            break;
        }
    }
    poolFree(reverb);
    return FMOD_OK;
}
