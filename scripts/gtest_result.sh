#!/usr/bin/env bash
# CTest's command for one GoogleTest test of a batched program:
#   gtest_result.sh RESULTS PROGRAM --gtest_filter=Suite.Name [ARGS...]
# Prints the output and returns the result that scripts/gtest_batch.py kept
# for the test in RESULTS. A test with no result there, or a result older
# than the program, and any other call (listing the tests) run the program.
results="$1"
shift
program="$1"
for argument in "$@"; do
  case "$argument" in
    --gtest_filter=*) test="${argument#--gtest_filter=}" ;;
  esac
done
if [ -n "${test:-}" ]; then
  status_file="$results/${test//\//@}.status"
  if [ -f "$status_file" ] && [ "$status_file" -nt "$program" ]; then
    read -r status <"$status_file"
    cat "$results/${test//\//@}.log"
    [ "$status" != failed ]
    exit
  fi
fi
exec "$@"
