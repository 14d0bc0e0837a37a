// Stand-in for the lip-sync component until its own files arrive: the calls
// the host makes, doing nothing (every line unknown, silence).
#pragma once

#include "entities/anims/comp_anims.h"
#include "foundation/text/string.h"

class cFxMemoryHeap;

namespace Script
{
class cScript;
}

namespace Entity
{

class cCompLipsync
{
public:
    cCompLipsync(int, Script::cScript&) {}
    void addVisemeAnim(cFxString<char>, sAnim&) {}
    void removeVisemeAnims() {}
    sAnim* getAnimFromVisemeName(cFxString<char>) { return nullptr; }
    void loadAssets(cFxMemoryHeap&) {}
    void unloadAssets() {}
    void startLipsync(cFxString<char>) {}
    void stopLipsync() {}
    bool isActive() const { return false; }
    void update(float) {}
};

} // namespace Entity
