/*
 * Visits every entity list of the manager. For each audio project whose isLocalised answers true,
 * it unloads and reloads the assets, so the project loads from the current language's folder.
 */
#include "entities/audio/audio_project.h"

#include "foundation/memory/memory_config.h"

namespace Entity
{

void reloadLocalisedAudio(cEntityMngr& entities)
{
    for (int index = 0; index < cEntityMngr::kMaxLists; ++index)
    {
        const sEntityList* list = entities.getEntityList(index);
        if (list == nullptr)
            continue;
        // Every slot up to capacity is visited; empty slots are null and skipped.
        for (int i = 0; i < list->mCapacity; ++i)
        {
            iEntity* entity = list->mItems[i];
            // The type tag is compared by address, which makes the static_cast below valid.
            if (entity == nullptr || entity->getType() != cAudioProject::Type)
                continue;
            auto* project = static_cast<cAudioProject*>(entity);
            if (!project->isLocalised())
                continue;
            project->unloadAssets();
            // Reloads into the entity's own asset heap, or into the main memory heap when it has
            // none.
            project->loadAssets(entity->getAssetHeap() != nullptr ? *entity->getAssetHeap()
                                                                  : *static_cast<cFxMemoryHeap*>(gHcMainMemory));
        }
    }
}

} // namespace Entity
