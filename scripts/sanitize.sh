#!/usr/bin/env bash
# Builds the whole project with sanitizers (clang) and runs every test through CTest.
#
#   scripts/sanitize.sh asan [CTEST_ARGS...]   AddressSanitizer, UndefinedBehaviorSanitizer and
#                                              leak checks, in build-asan/
#   scripts/sanitize.sh tsan [CTEST_ARGS...]   ThreadSanitizer, in build-tsan/
#
# A report fails the test that made it. Suppressions (scripts/sanitize/*.supp) name only frames
# of libraries that are not built here; each says why it is there.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
shift || true
case "$kind" in
  asan) sanitizers=address,undefined ;;
  tsan) sanitizers=thread ;;
  *) echo "usage: scripts/sanitize.sh asan|tsan [CTEST_ARGS...]" >&2; exit 2 ;;
esac
build=build-$kind
supp=$PWD/scripts/sanitize

./setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DGLEANIX_SANITIZE="$sanitizers" >/dev/null
cmake --build "$build" -j"${JOBS:-8}"

# Full stacks for every allocation, so that leak suppressions can name the library that
# made one (Qt is built without frame pointers).
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt, gRPC and protobuf are not instrumented: the allocations and copies they make inside
# (their own guarded bookkeeping) are not checked, only what our code does.
export TSAN_OPTIONS=suppressions=$supp/tsan.supp:ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=4
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-8}" "$@"
