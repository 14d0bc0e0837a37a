// What the entities ask of the level they are made for. The level lives in
// the game flow above this library; it implements this interface, and the
// factory data hands it to the create functions.
#pragma once

namespace Entity
{

class cLightingInfo;

class iLevelContext
{
public:
    // The level's lighting entity, told by the factory once pass 0 made it.
    virtual void SetLightingMngrEnt(cLightingInfo* entity) = 0;
    virtual cLightingInfo* getLightingMngrEnt() const = 0;

protected:
    ~iLevelContext() = default;
};

} // namespace Entity
