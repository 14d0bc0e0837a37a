#!/bin/sh
# CTest's command for one GoogleTest test of a batched program:
#   gtest_result.sh RESULTS PROGRAM --gtest_filter=Suite.Name [ARGS...]
# Prints the output and returns the result that scripts/gtest_batch.py kept
# for the test in RESULTS. A test with no result there, or a result older
# than the program, and any other call (listing the tests) run the program.
# A plain sh and no more processes than needed: CTest starts this once for
# every test.
results="$1"
shift
test=
for argument in "$@"; do
  case "$argument" in
    --gtest_filter=*) test="${argument#--gtest_filter=}" ;;
  esac
done
if [ -n "$test" ] && [ -f "$results/$test.status" ] && [ "$results/$test.status" -nt "$1" ]; then
  read -r status <"$results/$test.status"
  if [ "$status" != failed ]; then
    exec cat "$results/$test.log"
  fi
  cat "$results/$test.log"
  exit 1
fi
exec "$@"
