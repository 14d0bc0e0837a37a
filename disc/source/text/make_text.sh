#!/usr/bin/env bash
# Rewrites the string databases of the disc this script is on (its
# Text/system_*.str, or TEXT_OUT) from the texts beside it with the string
# tool: the one STRING_TOOL names, else the one built in BUILD_DIR when that
# is set, else the project's, built by its scripts/build-tools.sh, the
# project being ENGINE_ROOT, else the repository this disc is in, else the
# current folder (a copied disc: run the script from the repository's
# folder). A text with a mistake is reported by the tool with its line and
# leaves its database as it was; the other languages are still written, and
# the script then ends with status 1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
disc="$(cd "$here/../.." && pwd)"
out="${TEXT_OUT:-$disc/Text}"
if [ -n "${STRING_TOOL:-}" ]; then
  tool="$STRING_TOOL"
elif [ -n "${BUILD_DIR:-}" ]; then
  cmake --build "$BUILD_DIR" --target string_tool >/dev/null
  tool="$BUILD_DIR/tools/string_tool"
else
  root="${ENGINE_ROOT:-}"
  if [ -z "$root" ]; then
    for candidate in "$disc/.." "$PWD"; do
      if [ -x "$candidate/scripts/build-tools.sh" ]; then
        root="$(cd "$candidate" && pwd)"
        break
      fi
    done
  fi
  if [ -z "$root" ] || [ ! -x "$root/scripts/build-tools.sh" ]; then
    echo "make_text: cannot find the project's scripts/build-tools.sh: run this from the repository's folder," \
      "or set ENGINE_ROOT to it (or BUILD_DIR to a configured build)" >&2
    exit 1
  fi
  "$root/scripts/build-tools.sh" string_tool
  tool="$root/build/tools/string_tool"
fi
mkdir -p "$out"
failed=()
for language in en fr es de it nl; do
  "$tool" build "$here/system_$language.txt" -o "$out/system_$language.str" || failed+=("system_$language.str")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "make_text: not written (an older one stays as it was): ${failed[*]}" >&2
  exit 1
fi
