/*
 * Fills the input services' access table with functions that forward to the script host and the
 * level, then installs it. Each entry only calls the matching member, so the services can read
 * scripts and entity lists through the table alone.
 */
#include "game/levels/input_game_access.h"

#include "game/levels/new_level.h"
#include "game/script/script.h"
#include "services/input/input_game_access.h"

namespace Level
{

void installInputGameAccess()
{
    sInputGameAccess access;
    access.mLuaState = [](Script::cScript& script) { return script.getLuaState(); };
    access.mLevelScript = [](cNewLevel& level) { return level.getScript(); };
    access.mEntityListCount = [](cNewLevel& level) { return level.getNumOfEntityLists(); };
    access.mEntityList = [](cNewLevel& level, int index) { return level.getEntityOwner(index); };
    access.mTryReadBool = [](Script::cScript& script, const cFxString<char>& table, const char* key, bool& out) {
        return script.tryReadBool(table, key, out);
    };
    access.mTryReadFloat = [](Script::cScript& script, const cFxString<char>& table, const char* key,
                              float& out) { return script.tryReadFloat(table, key, out); };
    // The table is handed over only once every entry is filled.
    setInputGameAccess(access);
}

} // namespace Level
