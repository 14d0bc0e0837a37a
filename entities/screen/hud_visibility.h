// Whether the debug option that hides the HUD is set. The option belongs to
// the always-on state of the game layer above the entities, which installs
// its query at start-up; until then (and in programs without it) the HUD
// shows.
#pragma once

namespace Entity
{

using tHudHiddenQuery = bool (*)();

// Null restores "never hidden".
void setHudHiddenQuery(tHudHiddenQuery query);
bool isHudHidden();

} // namespace Entity
