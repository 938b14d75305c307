#!/usr/bin/env bash
# Builds Velorin twice, plainly and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite in both builds;
# builds and installs it once without the tests; then builds the fuzz
# targets with clang and runs each for a bounded time.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 4)

run_configuration() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

run_configuration "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A build without the tests, as CMake's convention has it, must configure,
# build and install without GoogleTest: it does not even look for it.
notest_dir="$top/build-notest"
rm -f "$notest_dir/CMakeCache.txt"
cmake -S "$top" -B "$notest_dir" -DBUILD_TESTING=OFF >/dev/null
if grep -q "^GTest_DIR\|^GTEST_" "$notest_dir/CMakeCache.txt"; then
  echo "build without tests: GoogleTest was looked for"
  exit 1
fi
cmake --build "$notest_dir" -j "$jobs"
rm -rf "$notest_dir/installed"
cmake --install "$notest_dir" --prefix "$notest_dir/installed" >/dev/null
for installed in bin/Velorin lib/libvlrpc.a include/velorin.h include/rpcclient.hpp \
    data/makefile.tml Velorin.init lib/pkgconfig/velorin.pc; do
  [ -f "$notest_dir/installed/$installed" ] || { echo "build without tests: no $installed"; exit 1; }
done
# Leaks inside libtirpc are not ours to mend; see the suppressions file.
# libtirpc has no frame pointers, so only the slow unwinder sees the
# function names the suppressions match.
export LSAN_OPTIONS="suppressions=$top/tests/support/lsan.supp"
export ASAN_OPTIONS="fast_unwind_on_malloc=0"
run_configuration "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELORIN_SANITIZE=ON

# Fuzzing: a clang build of the fuzz targets alone, each run for a bounded
# time from its seeds. A target that finds a fault fails the run; its
# input is shown here in hex, next to libFuzzer's report in the test output.
# The suppressions above concern libtirpc's client creation, which no fuzz
# target reaches, and the slow unwinder would only slow the targets down.
show_reproducers() {
  local input
  for input in "$1"/*; do
    [ -f "$input" ] || continue
    echo "reproducer $input:"
    od -A d -t x1 -v "$input" | head -n 64
  done
}
fuzz_dir="$top/build-fuzz"
cmake -S "$top" -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELORIN_SANITIZE=OFF \
  -DVELORIN_FUZZ_SECONDS=60 -DVELORIN_FUZZ_GENERATED_SECONDS=30 >/dev/null
cmake --build "$fuzz_dir" -j "$jobs" --target fuzz_targets
rm -rf "$fuzz_dir/tests/fuzz/artifacts" && mkdir -p "$fuzz_dir/tests/fuzz/artifacts"
if ! (cd "$fuzz_dir" && env -u LSAN_OPTIONS -u ASAN_OPTIONS \
      ctest --output-on-failure -j "$jobs" -L fuzz --timeout 300); then
  show_reproducers "$fuzz_dir/tests/fuzz/artifacts"
  exit 1
fi
