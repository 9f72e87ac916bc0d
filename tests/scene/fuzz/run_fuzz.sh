#!/bin/sh
# Builds the project reader fuzz target with clang and runs it for a bounded
# time; any crash, sanitizer report, leak, hang or broken invariant fails.
#   run_fuzz.sh <source root> <work dir>
# LUMORA_FUZZ_SECONDS (default 60) sets the run time, LUMORA_FUZZ_CXX the
# compiler. The working corpus stays in <work dir>/corpus between runs. A
# smaller ASan quarantine than the default keeps long runs well under the
# memory limit.
set -eu
root=$1
work=$2
seconds=${LUMORA_FUZZ_SECONDS:-60}
cxx=${LUMORA_FUZZ_CXX:-clang++}
here=$root/tests/scene/fuzz

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v "$cxx" >/dev/null 2>&1 ||
    fail "'$cxx' not found; the project reader fuzz test needs Debian's clang and" \
        "libclang-rt-14-dev (scripts/packages.txt, scripts/install-deps.sh)"
mkdir -p "$work"
probe=$work/probe.cpp
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe"
"$cxx" -fsanitize=fuzzer,address,undefined "$probe" -o "$work/probe" >"$work/probe.log" 2>&1 ||
    fail "'$cxx' cannot link with libFuzzer and the sanitizers (install libclang-rt-14-dev):" \
        "$(cat "$work/probe.log")"

cmake -S "$here" -B "$work/build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configuring the fuzz target"; }
cmake --build "$work/build" -j8 >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "building the fuzz target"; }

mkdir -p "$work/corpus" "$work/artifacts"
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$work/build/fuzz_project_reader" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -max_len=16384 -dict="$here/project.dict" -artifact_prefix="$work/artifacts/" \
    -print_final_stats=1 "$work/corpus" "$here/corpus" || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the fuzzer stopped with status $status; the input is in $work/artifacts/" >&2
    echo "reproduce with: $work/build/fuzz_project_reader <artifact>" >&2
    exit 1
fi
echo "project reader fuzzing: nothing found in ${seconds} s"
