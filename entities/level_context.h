// What the entities ask of the level they are made for. The level lives in
// the game flow above this library; it implements this interface, and the
// factory data hands it to the create functions.
#pragma once

namespace Script
{
class cScript;
}

namespace Entity
{

class cLightingInfo;
class iEntityOwner;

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

protected:
    ~iLevelContext() = default;
};

} // namespace Entity
