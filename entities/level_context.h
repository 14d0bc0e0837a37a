// What the entities ask of the level they are made for. The level lives in
// the game flow above this library; it implements this interface, and the
// factory data hands it to the create functions.
#pragma once

#include "entities/entity.h"
#include "foundation/text/string.h"

class cHcTexture;

namespace Script
{
class cScript;
}

namespace Entity
{

class cLightingInfo;

class iLevelContext
{
public:
    // The level's lighting entity, told by the factory once pass 0 made it.
    virtual void SetLightingMngrEnt(cLightingInfo* entity) = 0;
    virtual cLightingInfo* getLightingMngrEnt() const = 0;
    // The level's entity lists in creation order (picking walks them all)
    // and its script; a context without a level has none.
    virtual int getNumOfEntityLists() const { return 0; }
    virtual iEntityOwner* getEntityOwner(int) const { return nullptr; }
    virtual Script::cScript* getScript() const { return nullptr; }
    // The list named "g_level" (the points of interest live there); the
    // second ("r2t") set of lists, drawn into textures.
    virtual iEntityOwner* getMainEntityListOwner() const { return nullptr; }
    virtual int getNumOfR2tEntityLists() const { return 0; }
    virtual iEntityOwner* getR2tEntityOwner(int) const { return nullptr; }
    // The texture of the level's sea reflection render target. The level
    // sets up no such target, so there is none to give.
    virtual cHcTexture* getSeaReflectionTexture() const { return nullptr; }

    // The first list of the main set with exactly that name; null when none.
    iEntityOwner* findEntityOwner(const cFxString<char>& name) const
    {
        for (int i = 0; i < getNumOfEntityLists(); ++i)
        {
            iEntityOwner* owner = getEntityOwner(i);
            if (owner != nullptr && owner->getName() == name)
                return owner;
        }
        return nullptr;
    }

protected:
    ~iLevelContext() = default;
};

} // namespace Entity
