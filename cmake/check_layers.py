#!/usr/bin/env python3
"""Checks that the engine's libraries depend one way only.

The order of the libraries is the drawing under "## Layers" in the top
README.md: one line per layer, the highest first, each line naming its
libraries before a colon. A library may link and include only libraries on
lower lines; libraries on one line do not use each other.

Checked:
- the links CMake declares (a file of "library: dependency ..." lines that
  the configure step writes): every engine library is drawn, no library links
  one that links it back, directly or through others, and none links a
  library that is not below it;
- unless --links-only, the includes of every file of every library: none
  names a header of a library that is not below it;
- with --archives (a file of "library: path" lines naming the built static
  libraries), the calls: every symbol a library uses and does not define
  itself, when an engine library defines it, is defined by one the library
  links, directly or through others. A call into a library above, beside or
  merely not linked is what leaves a program that links the library without
  the rest unable to link, though the includes and the declared links are
  sound.

Prints one line per fault and exits with 1 when there is any.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c")


def read_layers(readme_path):
    """The rows of the drawing, highest first, as lists of library names."""
    with open(readme_path, encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip() == "## Layers")
    except StopIteration:
        raise SystemExit(f"{readme_path}: no \"## Layers\" section")
    fence = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("```")), None)
    if fence is None:
        raise SystemExit(f"{readme_path}: the \"## Layers\" section draws no layers")
    rows = []
    for line in lines[fence + 1:]:
        if line.startswith("```"):
            return rows
        if ":" not in line:
            continue
        names = [name for name in re.split(r"[\s,]+", line.split(":", 1)[0]) if name]
        rows.append(names)
    raise SystemExit(f"{readme_path}: the drawing of the layers is not closed")


def ranks_of(rows, readme_path):
    """Library name to its height (the bottom row is 0)."""
    ranks = {}
    for height, row in enumerate(reversed(rows)):
        for name in row:
            if name in ranks:
                raise SystemExit(f"{readme_path}: {name} is drawn twice in the layers")
            ranks[name] = height
    return ranks


def read_links(links_path):
    links = {}
    with open(links_path, encoding="utf-8") as source:
        for line in source:
            if ":" not in line:
                continue
            name, deps = line.split(":", 1)
            links[name.strip()] = deps.split()
    return links


def find_cycles(links):
    """Each cycle once, as the list of libraries along it."""
    cycles = []
    seen_cycles = set()
    state = {}
    path = []

    def walk(node):
        state[node] = "open"
        path.append(node)
        for dep in links.get(node, []):
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                key = frozenset(cycle)
                if key not in seen_cycles:
                    seen_cycles.add(key)
                    cycles.append(cycle)
            elif dep not in state:
                walk(dep)
        path.pop()
        state[node] = "done"

    for node in sorted(links):
        if node not in state:
            walk(node)
    return cycles


def check_links(links, ranks):
    faults = []
    named = sorted(set(links) | {dep for deps in links.values() for dep in deps})
    for name in named:
        if name not in ranks:
            faults.append(f"{name} is an engine library but is not drawn in the layers of README.md")
    for cycle in find_cycles(links):
        # Told from the lowest library of the circle: its link up is the one
        # to question.
        loop = cycle[:-1]
        start = min(range(len(loop)), key=lambda i: (ranks.get(loop[i], -1), loop[i]))
        loop = loop[start:] + loop[:start]
        faults.append(f"{loop[0]} links {loop[1]}, which links it back: " + " -> ".join(loop + [loop[0]]))
    for name in sorted(links):
        for dep in links[name]:
            if name in ranks and dep in ranks and ranks[dep] >= ranks[name]:
                where = "beside" if ranks[dep] == ranks[name] else "above"
                faults.append(f"{name} links {dep}, which is {where} it in the layers of README.md")
    return faults


# Files that a folder holds for a library of its own (game/CMakeLists.txt
# makes game_script of these, services/CMakeLists.txt services_input; the
# script structures are headers only), the first match holding.
LIBRARY_FILES = (
    ("game/script/script_value_debug_page.", "game"),
    ("game/script/", "game_script"),
    ("game/heap_table.", "game_script"),
    ("game/heap_wrappers.", "game_script"),
    ("services/input/", "services_input"),
    ("scriptapi/script_structs.", "script_structs"),
    ("scriptapi/runtime/", "script_runtime"),
    ("particles/adapter/", "particles_adapter"),
)


def library_of(path, ranks):
    """The library a repository path belongs to, or None."""
    for prefix, library in LIBRARY_FILES:
        if path.startswith(prefix):
            return library if library in ranks else None
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 1:
        name = "platform_" + parts[1]
    else:
        name = parts[0]
    return name if name in ranks else None


def folder_of(name):
    return "platform/" + name[len("platform_"):] if name.startswith("platform_") else name


def check_includes(root, ranks):
    faults = []
    for name in sorted(ranks):
        folder = os.path.join(root, folder_of(name))
        if not os.path.isdir(folder):
            continue  # a library still to come
        for directory, _, files in sorted(os.walk(folder)):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file_name)
                relative = os.path.relpath(path, root)
                owner = library_of(relative, ranks) or name
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = library_of(match.group(1), ranks)
                        if target is None or target == owner or ranks[target] < ranks[owner]:
                            continue
                        where = "beside" if ranks[target] == ranks[owner] else "above"
                        faults.append(f"{relative}:{number}: {owner} includes {match.group(1)}, "
                                      f"a header of {target}, which is {where} it in the layers of README.md")
    return faults


def read_archives(archives_path):
    """Library name to the path of its built static library."""
    archives = {}
    with open(archives_path, encoding="utf-8") as source:
        for line in source:
            if ":" in line:
                name, path = line.split(":", 1)
                archives[name.strip()] = path.strip()
    return archives


# Symbol kinds of nm that define a name for other objects (global code,
# data, read-only data, common, weak, indirect and unique symbols).
DEFINING_KINDS = set("TDBRVWCGSiu")


def read_symbols(archives, nm):
    """Library name to (the names it defines, the names it uses and does not
    define), read by nm from its static library (or object file), one run
    for all. A weak use (kinds w and v) needs no definition, as a hook a
    higher library may fill; it is not counted."""
    for name, path in sorted(archives.items()):
        if not os.path.isfile(path):
            raise SystemExit(f"{path}: the library {name} is not built; build before checking the calls")
    library_at = {path: name for name, path in archives.items()}
    listing = subprocess.run([nm, "-g", "-P", "--no-sort", "-A"] + sorted(library_at),
                             check=True, capture_output=True, text=True)
    defined = {name: set() for name in archives}
    used = {name: set() for name in archives}
    for line in listing.stdout.splitlines():
        # "library.a[member.o]: symbol kind value size", or "file.o: ..."
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        name = library_at.get(where[:where.rfind("[")] if where.endswith("]") else where)
        if name is None:
            continue
        symbol, kind = fields[0], fields[1]
        if kind == "U":
            used[name].add(symbol)
        elif kind in DEFINING_KINDS:
            defined[name].add(symbol)
    # A library that shows no symbol at all was not read: never a pass.
    for name in sorted(archives):
        if not defined[name] and not used[name]:
            raise SystemExit(f"{archives[name]}: nm read no symbol of the library {name}")
    return {name: (defined[name], used[name] - defined[name]) for name in archives}


# The replaceable global allocation functions: the C++ runtime defines them
# for every program, and foundation replaces them program-wide, so a library
# below foundation that uses new and delete does not call into it.
RUNTIME_REPLACEABLE = re.compile(r"^_Z(nw|na|dl|da)")


def linked_by(links):
    """Library name to every library it links, directly or through others."""
    reached = {}

    def walk(name, trail):
        if name in reached:
            return reached[name]
        found = set()
        for dep in links.get(name, []):
            if dep in trail:
                continue  # a circle, reported by check_links
            found.add(dep)
            found |= walk(dep, trail | {dep})
        reached[name] = found
        return found

    for name in links:
        walk(name, {name})
    return reached


def demangled(names):
    """The names as the source spells them, where c++filt is at hand."""
    filt = shutil.which("c++filt")
    if filt is None:
        return list(names)
    result = subprocess.run([filt], input="\n".join(names), check=True, capture_output=True, text=True)
    lines = result.stdout.splitlines()
    return lines if len(lines) == len(names) else list(names)


def check_calls(links, ranks, symbols):
    """One fault per library and library it calls without linking, naming up
    to three of the symbols."""
    definers = {}
    for name, (defined, _) in symbols.items():
        for symbol in defined:
            definers.setdefault(symbol, set()).add(name)
    reached = linked_by(links)
    faults = []
    for name in sorted(symbols):
        unlinked = {}
        for symbol in symbols[name][1]:
            if RUNTIME_REPLACEABLE.match(symbol):
                continue
            owners = definers.get(symbol, set()) - {name}
            # Defined by no engine library: the C++ runtime's, Lua's, the
            # system's; a name nothing defines fails the link of any program.
            if not owners or owners & reached.get(name, set()):
                continue
            unlinked.setdefault(min(owners, key=lambda owner: (ranks.get(owner, -1), owner)), []).append(symbol)
        for owner in sorted(unlinked):
            used = sorted(unlinked[owner])
            shown = "; ".join(demangled(used[:3])) + (f"; and {len(used) - 3} more" if len(used) > 3 else "")
            if name in ranks and owner in ranks and ranks[owner] >= ranks[name]:
                where = "beside" if ranks[owner] == ranks[name] else "above"
                why = f"which is {where} it in the layers of README.md"
            else:
                why = f"which {name} does not link"
            faults.append(f"{name} calls {owner}, {why}: {shown}")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the repository")
    parser.add_argument("--readme", required=True, help="the README.md that draws the layers")
    parser.add_argument("--links", required=True, help="the links CMake declares")
    parser.add_argument("--links-only", action="store_true", help="check the links, not the includes")
    parser.add_argument("--archives", help="the built static libraries, to check the calls")
    parser.add_argument("--nm", default="nm", help="the nm that reads them")
    args = parser.parse_args(argv)

    ranks = ranks_of(read_layers(args.readme), args.readme)
    links = read_links(args.links)
    faults = check_links(links, ranks)
    if not args.links_only:
        faults += check_includes(args.root, ranks)
    if args.archives:
        faults += check_calls(links, ranks, read_symbols(read_archives(args.archives), args.nm))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
