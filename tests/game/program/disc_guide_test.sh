#!/usr/bin/env bash
# The disc guide (disc/README.md) as written: its "Five minutes" steps and
# "A text of your own" on a copy of the sample disc, with the guide's own Lua
# blocks. Each run prints the lines the guide quotes (each quoted line is
# looked for in the guide too), and the lobby's title changed through the
# string tool shows in the dumped frame.
# Usage: disc_guide_test.sh GAME STRING_TOOL DISC_DIR GUIDE
set -uo pipefail
game="$1"
export STRING_TOOL="$2"
disc="$3"
guide="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The guide's text on one line, blanks squeezed, for quotes wrapped over lines.
tr -s ' \n' '  ' <"$guide" >"$work/guide.txt"
# expect NAME TEXT [QUOTE]: a line of the run NAME holds TEXT, which the
# guide quotes (as QUOTE, where the guide's folder is not the test's).
expect() {
  grep -qF -- "$2" "$work/$1.out" || fail "$1: no line with '$2': $(cat "$work/$1.out")"
  grep -qF -- "${3:-$2}" "$work/guide.txt" || fail "the guide does not quote '${3:-$2}'"
}
# run NAME FRAMES [ARGS...]: the guide's command, standard error and output
# in one file.
run() {
  local name="$1" frames="$2"
  shift 2
  timeout -s KILL 1700 "$game" --disc "$work/mydisc" --headless --skip-boot --frames "$frames" "$@" \
    >"$work/$name.out" 2>&1 || fail "$name exited $?: $(cat "$work/$name.out")"
}
# The guide's Lua blocks of the "Five minutes" section, one file each.
python3 - "$guide" "$work" <<'PY' || fail "the guide's Lua blocks cannot be read"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
section = text[text.index("## Five minutes"):]
blocks = re.findall(r"```lua\n(.*?)```", section, re.S)
assert len(blocks) == 2, blocks
for n, block in enumerate(blocks, 1):
    lines = block.splitlines()
    indent = min(len(l) - len(l.lstrip()) for l in lines if l.strip())
    open(f"{sys.argv[2]}/block{n}.lua", "w").write("\n".join(l[indent:] for l in lines) + "\n")
PY

# Steps 1 to 4.
cp -r "$disc" "$work/mydisc"
title="$work/mydisc/Scripts/gamestates/title.lua"
cp "$work/block1.lua" "$title"
sed -i 's/initialGamestate = "lobby",/initialGamestate = "title",/' "$work/mydisc/Scripts/levelConfig.lua"
grep -qF 'change `initialGamestate = "lobby",` to `initialGamestate = "title",`' "$work/guide.txt" ||
  fail "the guide's step 3 is not the test's"
run step4 120
expect step4 "game: running headless from the disc $work/mydisc for 120 frames;" \
  "game: running headless from the disc /tmp/mydisc for 120 frames;"
for line in "title: hello from my own gamestate" "title: one second has passed" "power off"; do
  expect step4 "$line"
done

# Step 5: the report, then the hand-over to the lobby.
sed -i 's/return "continue"/return "lobyy"/' "$title"
run step5report 120
report='game: WARNING: Gamestate "title": onUpdate returned "lobyy", which names no gamestate loaded or loading; staying in "title"'
expect step5report "$report"
# The whole line at the default level; --log debug adds the source line.
grep -qxF -- "$report" "$work/step5report.out" || fail "step5report: more than the guide quotes: $(cat "$work/step5report.out")"
grep -qF 'with `--log debug` the line also ends with the engine source file and line that made it' "$work/guide.txt" ||
  fail "the guide's step 5 does not say where the source line shows"
run step5debug 120 --log debug
grep -F -- "$report (" "$work/step5debug.out" | grep -qE '\([a-z_]+\.cpp,[0-9]+,[^)]*\)$' ||
  fail "step5debug: no source line: $(grep WARNING "$work/step5debug.out")"
first='luaGamestate = { neighbouringGamestates = { "lobby" } }'
grep -qF "make the first line \`$first\`" "$work/guide.txt" || fail "the guide's step 5 is not the test's"
python3 - "$work/block1.lua" "$work/block2.lua" "$first" >"$title" <<'PY'
import re, sys
script = open(sys.argv[1]).read().replace("luaGamestate = {}", sys.argv[3], 1)
update = open(sys.argv[2]).read()
print(re.sub(r"function luaGamestate:onUpdate.*?\nend\n", lambda m: update, script, flags=re.S), end="")
PY
run step5 91 --dump-frames "$work/before" --dump-every 90
expect step5 "lobby: activated"

# A text of your own.
sed -i 's/^LOBBY_TITLE = .*/LOBBY_TITLE = My own lobby/' "$work/mydisc/source/text/system_en.txt"
grep -qF '`LOBBY_TITLE = My own lobby`' "$work/guide.txt" || fail "the guide's text is not the test's"
"$work/mydisc/source/text/make_text.sh" >"$work/text.out" 2>&1 || fail "make_text.sh exited $?: $(cat "$work/text.out")"
expect text "/mydisc/Text/system_en.str: 31 entries, 3028 bytes"
run textrun 91 --dump-frames "$work/after" --dump-every 90
# The title's band (the frame's top 50 rows) shows the new title.
python3 - "$work/before/frame_000090.png" "$work/after/frame_000090.png" "$(dirname "$0")" <<'PY' ||
import sys
sys.path.insert(0, sys.argv[3])
from frame_png import read_rows
width, _, before = read_rows(sys.argv[1], 50)
_, _, after = read_rows(sys.argv[2], 50)
changed = sum(before[y][3 * x:3 * x + 3] != after[y][3 * x:3 * x + 3] for y in range(50) for x in range(width))
sys.exit(0 if changed > 200 else 1)
PY
  fail "the changed title does not show in frame 90"

[ "$failures" -eq 0 ] && echo "the disc guide works as written"
exit "$failures"
