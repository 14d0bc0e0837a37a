#!/usr/bin/env bash
# Installs what the build and the tests need (a virtual display, Xvfb, for
# the test that runs the game in a window) and fetches the Lua 5.1 source
# package.
# Idempotent: a second run only checks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(g++ cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
          pkg-config libvorbis-dev libogg-dev libsdl2-dev libpng-dev zlib1g-dev
          libfreetype-dev fonts-dejavu-core ccache dpkg-dev python3
          xvfb xauth)
# The fuzz targets need clang and its libFuzzer runtime; only on request.
if [ "${ENGINE_FUZZ:-0}" = "1" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Source lists are derived from the machine's own binary lists, so no host
# name is written here.
enable_source_lists() {
  local out=/etc/apt/sources.list.d/engine-deb-src.sources
  local legacy=/etc/apt/sources.list.d/engine-deb-src.list
  if [ -f "$out" ] || [ -f "$legacy" ]; then return; fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | "${sudo_cmd[@]}" tee "$out" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo_cmd[@]}" tee "$legacy" >/dev/null
  fi
}

lua_dir="$root/.deps/lua5.1"
need_lua=0
[ -f "$lua_dir/src/lapi.c" ] || need_lua=1

# One line per step, so that a long first run says what it is doing.
step() { echo "setup: $*"; }

if [ ${#missing[@]} -gt 0 ] || [ $need_lua -eq 1 ]; then
  [ $need_lua -eq 1 ] && enable_source_lists
  step "updating the package lists (apt-get update)"
  "${sudo_cmd[@]}" apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    count="$(apt-get install -s "${missing[@]}" 2>/dev/null | grep -c '^Inst ' || true)"
    step "installing ${#missing[@]} packages, ${count} with what they need (minutes on a fresh machine): ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
fi

if [ $need_lua -eq 1 ]; then
  step "fetching the lua5.1 source package into .deps/lua5.1"
  mkdir -p "$root/.deps"
  tmp="$(mktemp -d "$root/.deps/fetch.XXXXXX")"
  (cd "$tmp" && apt-get source -qq lua5.1 >/dev/null 2>&1) || {
    echo "setup: could not fetch the lua5.1 source package" >&2; rm -rf "$tmp"; exit 1; }
  src="$(find "$tmp" -maxdepth 1 -type d -name 'lua5.1-*' | head -n 1)"
  [ -n "$src" ] && [ -f "$src/src/lapi.c" ] || { echo "setup: unexpected lua5.1 source layout" >&2; exit 1; }
  rm -rf "$lua_dir"
  mv "$src" "$lua_dir"
  rm -rf "$tmp"
fi
step "ready"
