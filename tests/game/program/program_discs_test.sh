#!/usr/bin/env bash
# Runs the program on broken copies of the sample disc, made in a temporary
# folder: each fault is reported once, on a line that begins "game:" and names
# the file (with Lua's message and line where Lua compiled it), and a disc
# that cannot start ends with status 1. Usage: program_discs_test.sh GAME DISC
set -uo pipefail
game="$1"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# make_disc NAME: a fresh copy of the sample disc at $work/NAME.
make_disc() { rm -rf "$work/$1"; cp -r "$sample" "$work/$1"; }
plus="$work/plus.input"
printf '121 1 buttons plus\n123 1 buttons none\n' >"$plus"

# check NAME STATUS PATTERN...: runs 200 frames (the replay presses + at
# frame 121, to which the lobby answers "arena"); expects the exit status,
# each pattern on exactly one line of standard error, and every line of
# standard error to begin with "game: ".
check() {
  local name="$1" expected="$2"
  shift 2
  timeout -s KILL 1700 "$game" --disc "$work/$name" --headless --skip-boot --frames 200 --input "$plus" \
    >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$name: exit $status, not $expected: $(cat "$work/err")"
  local pattern
  for pattern in "$@"; do
    [ "$(grep -c -E -- "$pattern" "$work/err")" -eq 1 ] || fail "$name: not once: $pattern in: $(cat "$work/err")"
  done
  grep -v -q '^game: ' "$work/err" && fail "$name: a line without the prefix: $(grep -v '^game: ' "$work/err")"
  # The start-up line, the reports asked for, and nothing else.
  [ "$(wc -l <"$work/err")" -le $(($# + 3)) ] || fail "$name: too many lines: $(cat "$work/err")"
}

make_disc level-syntax
printf 'levelConfig = {\n  initialGamestate = "lobby"\n  x = 1\n}\n' >"$work/level-syntax/Scripts/levelConfig.lua"
check level-syntax 1 "^game: ERROR: Lua: app:Scripts/levelConfig.lua:3: '}' expected" \
  '^game: the disc cannot start: @app:Scripts/levelConfig.lua names no first gamestate'

make_disc no-level
rm "$work/no-level/Scripts/levelConfig.lua"
check no-level 1 '^game: the disc cannot start: the disc has no @app:Scripts/levelConfig.lua'

make_disc no-first-name
printf 'levelConfig = {}\n' >"$work/no-first-name/Scripts/levelConfig.lua"
check no-first-name 1 '^game: the disc cannot start: @app:Scripts/levelConfig.lua names no first gamestate'

make_disc first-missing
rm "$work/first-missing/Scripts/gamestates/lobby.lua"
check first-missing 1 '^game: ERROR: Gamestate "lobby": the disc has no script @app:scripts/gamestates/lobby.lua' \
  '^game: the disc cannot start: the first gamestate "lobby" did not load'

make_disc first-syntax
printf 'luaGamestate = {}\nfunction luaGamestate:onUpdate(dt)\n  return "continue"\n' \
  >"$work/first-syntax/Scripts/gamestates/lobby.lua"
check first-syntax 1 "^game: ERROR: Lua: app:Scripts/gamestates/lobby.lua:4: 'end' expected \(to close 'function' at line 2\)" \
  '^game: the disc cannot start: the first gamestate "lobby" did not load'

# Lua quotes the bytes it stopped at: the line stays valid UTF-8, the disc's
# own UTF-8 as it is and the byte that is not UTF-8 as an escape.
make_disc first-bytes
printf 'luaGamestate = {}\ntitle = 1 "d\303\251j\303\240 \207 vu"\n' >"$work/first-bytes/Scripts/gamestates/lobby.lua"
check first-bytes 1 "^game: ERROR: Lua: app:Scripts/gamestates/lobby.lua:2: unexpected symbol near '\"déjà \\\\x87 vu\"'$" \
  '^game: the disc cannot start: the first gamestate "lobby" did not load'
python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")' <"$work/err" 2>/dev/null ||
  fail "first-bytes: standard error is not UTF-8: $(cat -v "$work/err")"

# An empty folder: the start-up line and the one line that matters, none
# about the files such a disc lacks, with the boot or without it.
mkdir -p "$work/empty"
check empty 1 '^game: the disc cannot start: the disc has no @app:Scripts/levelConfig.lua'
timeout -s KILL 1700 "$game" --disc "$work/empty" --headless --frames 10 >"$work/out" 2>"$work/boot.err"
status=$?
[ "$status" -eq 1 ] || fail "empty, with the boot: exit $status, not 1"
for err in "$work/err" "$work/boot.err"; do
  [ "$(wc -l <"$err")" -eq 2 ] && head -n 1 "$err" | grep -q '^game: running headless from the disc ' &&
    tail -n 1 "$err" | grep -q '^game: the disc cannot start: the disc has no @app:Scripts/levelConfig.lua' ||
    fail "empty: not the start-up line and the one line: $(cat "$err")"
done

# Without the home-button menu's files the game runs on, naming each.
make_disc no-hbm
rm -r "$work/no-hbm/HBM"
check no-hbm 0 '^game: ERROR: Home menu file "@app:HBM/homeBtn_ENG.arc" cannot be opened \(not on the disc\)$' \
  '^game: ERROR: Home menu file "@app:HBM/SpeakerSe.arc" cannot be opened' \
  '^game: ERROR: Home menu file "@app:HBM/home.csv" cannot be opened' \
  '^game: ERROR: Home menu file "@app:HBM/config.txt" cannot be opened' \
  '^game: ERROR: Home menu file "@app:HBM/HomeButtonSe.arc" cannot be opened'

# Without the save banner's pictures the game runs on, naming each.
make_disc no-banner
rm "$work/no-banner/Textures/banner.tpl" "$work/no-banner/Textures/icon.tpl"
check no-banner 0 '^game: ERROR: @app:textures/banner.tpl: the texture palette cannot be read' \
  '^game: ERROR: @app:textures/icon.tpl: the texture palette cannot be read'

# A cut shader group, in a folder the disc spells otherwise than the engine
# asks for it, is named as the disc spells it. The lobby's and the arena's
# models name the group's shaders: each is refused once.
make_disc cut-shaders
mv "$work/cut-shaders/Data/shaders" "$work/cut-shaders/Data/Shaders"
head -c 500 "$sample/Data/shaders/StandardWii.shaders" >"$work/cut-shaders/Data/Shaders/StandardWii.shaders"
check cut-shaders 0 '^game: ERROR: Shader group @app:Data/Shaders/StandardWii.shaders refused: ' \
  '^game: ERROR: Model "@app:Models/cube.GeoWii" refused: Unknown shader VertexColour' \
  '^game: ERROR: Model "@app:Models/floor.GeoWii" refused: Unknown shader TexturedLit' \
  '^game: ERROR: Model "@app:Models/pillar.GeoWii" refused: Unknown shader TexturedUnlit' \
  '^game: ERROR: Model "@app:Models/fencePost.GeoWii" refused: Unknown shader TexturedLit' \
  '^game: ERROR: Model "@app:Characters/host.GeoWii" refused: Unknown shader TexturedUnlit' \
  '^game: ERROR: Model "@app:Models/slope.GeoWii" refused: Unknown shader TexturedLit' \
  '^game: ERROR: Model "@app:Models/floorPatch.GeoWii" refused: Unknown shader ScreenProjected' \
  '^game: ERROR: Model "@app:Models/blob.GeoWii" refused: Unknown shader TexturedUnlit'

make_disc misspelt
sed -i 's/leaving = "arena"/leaving = "arnea"/' "$work/misspelt/Scripts/gamestates/lobby.lua"
check misspelt 0 '^game: WARNING: Gamestate "lobby": onUpdate returned "arnea", which names no gamestate'

# An error in every frame's call is one cause: one line.
make_disc update-error
sed -i 's/^    frames = frames + 1$/    frames = frames + nil/' "$work/update-error/Scripts/gamestates/lobby.lua"
check update-error 0 '^game: ERROR: Lua: app:Scripts/gamestates/lobby.lua:[0-9]+: attempt to perform arithmetic'

# The lobby's neighbour does not load: + leaves the lobby current, working.
make_disc neighbour-syntax
printf 'luaGamestate = {\n' >"$work/neighbour-syntax/Scripts/gamestates/arena.lua"
check neighbour-syntax 0 "^game: ERROR: Lua: app:Scripts/gamestates/arena.lua:2: unexpected symbol near '<eof>'"
grep -q '^lobby: onUpdate frame 181$' "$work/out" && ! grep -q '^lobby: deactivated' "$work/out" ||
  fail "neighbour-syntax: the lobby did not stay: $(tail -5 "$work/out")"

# Damaged files of every kind the lobby reads, all on one disc: each is
# refused in one line naming it as the disc spells it (an emptied, a cut and
# two byte-flipped particle sets, whose effects then show nothing, with one
# line for each set's first effect; an emptied animation, event project and
# home-menu archive; a cut sound bank, texture group, lip-sync file and save
# banner, an emptied save icon; a cut font and string database that the disc
# spells in other letters than the engine asks for them), no line ends in a
# source location, and the game goes on: the lobby runs and hands over to
# the arena.
make_disc damaged
sets="$work/damaged/Data/ParticleSets"
: >"$sets/smoke.par"
head -c 3000 "$sample/Data/ParticleSets/sparks.par" >"$sets/sparks.par"
printf 'p' | dd of="$sets/pulse.par" bs=1 conv=notrunc status=none
second_type=$(grep -b -o Particle_Descriptor_Type "$sets/debris.par" | sed -n '2s/:.*//p')
printf 'p' | dd of="$sets/debris.par" bs=1 seek="$second_type" conv=notrunc status=none
: >"$work/damaged/Animations/host/talkA.ban"
: >"$work/damaged/Sound/Wii/sample.fev"
: >"$work/damaged/HBM/homeBtn_ENG.arc"
head -c 300 "$sample/Sound/Wii/moonvMusicBank.fsb" >"$work/damaged/Sound/Wii/moonvMusicBank.fsb"
head -c 200 "$sample/Textures/UI/hud.TgWii" >"$work/damaged/Textures/UI/hud.TgWii"
head -c 7 "$sample/lipsync/English/speech.bin" >"$work/damaged/lipsync/English/speech.bin"
head -c 50 "$sample/Textures/banner.tpl" >"$work/damaged/Textures/banner.tpl"
: >"$work/damaged/Textures/icon.tpl"
rm "$work/damaged/Fonts/main.bin" "$work/damaged/Text/system_en.str"
head -c 20 "$sample/Fonts/main.bin" >"$work/damaged/Fonts/Main.bin"
head -c 10 "$sample/Text/system_en.str" >"$work/damaged/Text/System_EN.str"
check damaged 0 \
  '^game: ERROR: Particle set "@app:Data/ParticleSets/smoke.par" refused: it is empty$' \
  '^game: ERROR: Particle set "@app:Data/ParticleSets/sparks.par" refused at line [0-9]+: it ends inside descriptor "Spark"$' \
  "^game: ERROR: Particle set \"@app:Data/ParticleSets/pulse.par\" refused at line 1: its first line is not a particle file's header$" \
  '^game: ERROR: Particle set "@app:Data/ParticleSets/debris.par" refused at line [0-9]+: descriptor 2 of 2 does not begin with a Particle_Descriptor_Type line$' \
  '^game: WARNING: Effect "smoke::Plume" shows nothing: no particle set loaded holds it$' \
  '^game: WARNING: Effect "sparks::Burst" shows nothing' '^game: WARNING: Effect "pulse::Show" shows nothing' \
  '^game: WARNING: Effect "debris::Spray" shows nothing' \
  '^game: ERROR: Animation "@app:Animations/host/talkA.ban" refused: the file is empty$' \
  '^game: ERROR: Cannot load the event project Sound/Wii/sample.fev: it is empty$' \
  '^game: ERROR: Home menu file "@app:HBM/homeBtn_ENG.arc" refused: the file is empty$' \
  '^game: ERROR: Cannot load the sound bank Sound/Wii/moonvMusicBank.fsb: the bank.s areas .* run past its end \(300 bytes\)$' \
  '^game: ERROR: Texture group "@app:Textures/UI/hud.TgWii" refused: \(200\): ' \
  '^game: ERROR: lip-sync data "@app:lipsync/English/speech.bin" cut short in the line at byte 0: ' \
  '^game: ERROR: @app:Textures/banner.tpl: not a texture palette file, or a damaged one$' \
  '^game: ERROR: @app:Textures/icon.tpl: the texture palette cannot be read$' \
  '^game: ERROR: Font "@app:Fonts/Main.bin" refused: it has no whole header$' \
  '^game: ERROR: String database "@app:Text/System_EN.str" refused: its tags or strings run past its end$'
for file in smoke.par sparks.par pulse.par debris.par talkA.ban sample.fev homeBtn_ENG.arc moonvMusicBank.fsb \
  hud.TgWii speech.bin banner.tpl icon.tpl Main.bin System_EN.str; do
  [ "$(grep -c -F "$file" "$work/err")" -eq 1 ] || fail "damaged: $file is not named on one line: $(cat "$work/err")"
done
grep -E '\([A-Za-z0-9_]+\.(cpp|h),[0-9]+,' "$work/err" && fail "damaged: a report ends in a source location"
grep -q '^lobby: onUpdate frame 1$' "$work/out" && grep -q '^arena: ' "$work/out" ||
  fail "damaged: the lobby did not run and hand over: $(tail -5 "$work/out")"

# --log quiet silences the reports; --log debug widens them (its line on
# the lobby's script comes as the script loads, before the first frame) and
# ends each report with the engine source line that made it, or with none
# where the sound middleware made it.
timeout -s KILL 1700 "$game" --disc "$work/misspelt" --headless --skip-boot --frames 200 --input "$plus" --log quiet >"$work/out" 2>"$work/err"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "--log quiet: $(cat "$work/err")"
timeout -s KILL 1700 "$game" --disc "$work/damaged" --headless --skip-boot --frames 1 --log debug >"$work/out" 2>"$work/err"
grep -q '^game: Lua loaded - scriptName is lobby' "$work/err" || fail "--log debug: $(head -5 "$work/err")"
grep -q '^game: ERROR: Animation "@app:Animations/host/talkA.ban" refused: the file is empty (animation_load.cpp,[0-9]*,)$' "$work/err" &&
  grep -q '^game: ERROR: Cannot load the sound bank Sound/Wii/moonvMusicBank.fsb: .* (300 bytes)$' "$work/err" ||
  fail "--log debug: the source locations: $(grep -E 'ERROR|WARNING' "$work/err")"

[ "$failures" -eq 0 ] && echo "all broken-disc checks passed"
exit "$failures"
