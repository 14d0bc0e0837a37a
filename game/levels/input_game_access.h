// Hands the input services the script host and the levels
// (services/input/input_game_access.h).
#pragma once

namespace Level
{

// Once at start-up, before the first level update.
void installInputGameAccess();

} // namespace Level
