#include "services/save/save_mngr.h"

namespace Session
{

void sProfileSave::lua_sProfileSave_open(lua_State*, sProfileSave*) {}

} // namespace Session
