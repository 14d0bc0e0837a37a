// Event projects from a readable description, one statement a line ("#"
// starts a comment, "quotes" keep blanks, a line ending in "{" opens a block
// that a line holding "}" closes):
//
//   project NAME                      the project's name (else the output's stem)
//   version 0x003A0000                the file version (--version overrides it)
//   instanceMemory BYTES
//   bank NAME [fsb3] [compact] [streamed] {
//     sample NAME FILE [loop]         a 16-bit PCM .wav or an Ogg Vorbis .ogg,
//   }                                 relative to the description
//   category master {                 the root; categories nest
//     category Music [volume V] [pitch P] [playbacks N BEHAVIOUR]
//   }
//   sound NAME [random|sequential|program] [volume V] {
//     wave BANK SAMPLE [weight W]
//     oscillator sine|square|saw|triangle|noise HZ [weight W]
//     silence [weight W]
//     program [weight W]              supplied by the program
//   }
//   reverb NAME {
//     room -1000                      any field of FMOD_REVERB_PROPERTIES;
//     reflectionsPan 0 0 0            the pans take three values
//   }
//   group NAME {
//     property NAME int|float|string VALUE
//     group NAME { ... }
//     event NAME [volume V] [pitch P] [priority N] [instances N] [fail]
//                [3d MIN MAX] [category NAME] {
//       layer SOUND [SOUND ...]       sound definitions by name
//     }
//   }
//   segment ID BANK SAMPLE            interactive music
//   theme ID [loop] SEGMENT_ID ...
//   cue ID NAME THEME_ID
//
// Every name is checked (unique where it must be, found where it is used)
// before anything is written.
#pragma once

#include <string>

#include "tools/audio/sound_model.h"

namespace AudioTool
{

// Reads the description (text from `sourceName`, whose folder the sample
// files are relative to). False with `error` ("source:line: what").
bool readSoundDescription(const std::string& text, const std::string& sourceName, sProject& project,
                          std::string& error);

} // namespace AudioTool
