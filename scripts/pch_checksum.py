#!/usr/bin/env python3
"""Compiler launcher for the test programs' precompiled header.

Usage: pch_checksum.py SOURCE_ROOT BUILD_ROOT COMMAND...

Runs COMMAND (the compile, through ccache). When it makes a precompiled
header (-o X.gch), it writes X.gch.sum beside it: a digest of what the header
was made from (the command and every file its dependency list names, each
with the checkout's and the build folder's paths taken out). ccache, told to
(CCACHE_PCH_EXTSUM), keys each compile that uses the header on that digest
rather than on the header's own bytes, which name the checkout: a clone in
another folder then finds the test programs' objects in the cache too.
"""
import hashlib
import os
import subprocess
import sys


def option_value(args, name):
    for i, arg in enumerate(args[:-1]):
        if arg == name:
            return args[i + 1]
    return None


def dependencies(depfile):
    with open(depfile, encoding="utf-8") as f:
        text = f.read().replace("\\\n", " ")
    _, _, rest = text.partition(": ")
    # Make escapes spaces in names as "\ ".
    names = rest.replace("\\ ", "\0").split()
    return [name.replace("\0", " ") for name in names]


def main():
    source_root, build_root, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    output = option_value(command, "-o")
    summing = output is not None and output.endswith(".gch")
    if summing:
        # A digest left from an earlier header must never stand for a new one.
        try:
            os.remove(output + ".sum")
        except FileNotFoundError:
            pass
    status = subprocess.call(command)
    if status != 0 or not summing:
        return status
    depfile = option_value(command, "-MF")
    if depfile is None:
        return status  # no list of what went in: ccache hashes the header itself

    def neutral(text):
        # The build folder may lie inside the checkout: take it out first.
        return text.replace(build_root, "<build>").replace(source_root, "<source>")

    digest = hashlib.sha256()
    for arg in command:
        digest.update(neutral(arg).encode() + b"\0")
    for name in dependencies(depfile):
        path = name if os.path.isabs(name) else os.path.join(os.getcwd(), name)
        digest.update(neutral(os.path.normpath(path)).encode() + b"\0")
        with open(path, "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(output + ".sum", "w", encoding="ascii") as f:
        f.write(digest.hexdigest() + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
