#!/usr/bin/env bash
# Rewrites the sample disc's sound from the descriptions beside this script
# with the audio tool of the build (BUILD_DIR, build/ by default, or the one
# AUDIO_TOOL names): first the tones under tones/ (TONES_OUT), then the event
# projects and banks under disc/Sound/Wii/ (SOUND_OUT). Commit the changed
# files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${SOUND_OUT:-$root/disc/Sound/Wii}"
tones="${TONES_OUT:-$here/tones}"
tool="${AUDIO_TOOL:-}"
if [ -z "$tool" ]; then
  cmake --build "$build" --target audio_tool >/dev/null
  tool="$build/tools/audio_tool"
fi
mkdir -p "$tones" "$out"
# A short beep, a hum that loops without a seam (220 whole periods a second),
# the two halves of the title theme and the voice lines.
"$tool" tone "$tones/beep.wav" --shape sine --frequency 880 --seconds 0.5 --rate 22050 --amplitude 0.5
"$tool" tone "$tones/hum.ogg" --shape square --frequency 220 --seconds 1 --rate 22050 --amplitude 0.25
"$tool" tone "$tones/theme1.ogg" --shape sine --frequency 330 --seconds 2 --rate 32000 --amplitude 0.4
"$tool" tone "$tones/theme2.ogg" --shape noise --seconds 2 --rate 32000 --amplitude 0.1
"$tool" tone "$tones/voice.wav" --shape sine --frequency 440 --seconds 0.3 --rate 22050 --amplitude 0.3
# The herding round's music, four notes (G, B, D and a low square G), and
# the cluck of a penned chicken.
"$tool" tone "$tones/round1.ogg" --shape sine --frequency 392 --seconds 0.5 --rate 32000 --amplitude 0.35
"$tool" tone "$tones/round2.ogg" --shape sine --frequency 494 --seconds 0.5 --rate 32000 --amplitude 0.35
"$tool" tone "$tones/round3.ogg" --shape sine --frequency 587 --seconds 0.5 --rate 32000 --amplitude 0.35
"$tool" tone "$tones/round4.ogg" --shape square --frequency 196 --seconds 0.5 --rate 32000 --amplitude 0.15
"$tool" tone "$tones/cluck.wav" --shape square --frequency 660 --seconds 0.15 --rate 22050 --amplitude 0.4
# The studio host's welcome line: 3.2 seconds, sounding in the bursts of its
# syllable timing (which the lip-sync data follows too).
"$tool" tone "$tones/host_welcome.wav" --shape sine --frequency 220 --sequence "$here/host_welcome.timing" \
  --rate 11025 --amplitude 0.3
"$tool" project "$here/sample.txt" -o "$out/sample.fev"
"$tool" project "$here/moonvMusic.txt" -o "$out/moonvMusic.fev"
"$tool" project "$here/herding.txt" -o "$out/herding.fev"
# Localised: a voice project in every language folder of appConfig.lua's
# languagePaths; each language speaks the English line until it has its own.
for folder in English French_US French_EU Spanish_US Spanish_EU German Italian Dutch; do
  mkdir -p "$out/$folder"
  "$tool" project "$here/voice.txt" -o "$out/$folder/voice.fev"
done
