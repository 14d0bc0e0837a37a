// The audio project entity. Stand-in until the audio entities land: the
// class carries its type tag and the localised question, but nothing makes
// one yet, so no entity list holds an entity of this type.
#pragma once

#include "entities/entity.h"

namespace Entity
{

class cAudioProject : public iEntity
{
public:
    inline static const char mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Whether the project loads from the current language's audio folder.
    bool isLocalised() const { return false; }
};

// Unloads and loads again every localised audio project of the manager's
// lists, so that each loads from the current language's audio folder. The
// language (below the entities) calls it through the hook the program
// installs with Language::setLocalisedAudioReload.
void reloadLocalisedAudio(cEntityMngr& entities);

} // namespace Entity
