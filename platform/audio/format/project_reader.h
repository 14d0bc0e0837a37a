// Event project files (".fev", FORMAT.md): every record read field by field
// into the project's arena, each count checked against the bytes left and
// every index checked against what it points into. Bank, category and music
// references are resolved later by the event system. Internal to
// platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio/events/objects.h"

namespace snd
{

// Fills `project` (whose arena holds everything read). defaultName is the
// project's name for files before kVersionProjectName. On failure `why`
// (size > 0) says what is wrong; the arena is left for the caller to free.
FMOD_RESULT readProject(const uint8_t* data, size_t size, const char* defaultName, sProject& project, char* why,
                        size_t whySize);

} // namespace snd
