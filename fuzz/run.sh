#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds (default 60):  fuzz/run.sh 600
# Builds them first with clang, libFuzzer and the sanitizers; installs clang from Debian's
# packages when it is missing. Corpora grow in build-fuzz/corpus-*; crashes land in
# build-fuzz/findings/.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "installing clang and its libFuzzer runtime"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq clang libclang-rt-dev libgtest-dev cmake
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIMAR_FUZZ=ON -DFOLIMAR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target folimar_fuzz_program folimar_fuzz_layout \
    folimar_fuzz_finders folimar_fuzz_seeds
"$build"/fuzz/folimar_fuzz_seeds "$build"/seeds-program "$build"/seeds-layout
# The finders' target makes its commands from any bytes: it starts from none.
mkdir -p "$build"/corpus-program "$build"/corpus-layout "$build"/corpus-finders \
    "$build"/seeds-finders "$build"/findings

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in program layout finders; do
    echo "== fuzzing $target for $seconds s"
    # Seconds a single input may take: far above what any input needs but for writing its
    # output, so a slow path shows up as a time-out.
    set +e
    "$build"/fuzz/folimar_fuzz_$target "$build"/corpus-$target "$build"/seeds-$target \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$build"/findings/$target- -print_final_stats=1 2>&1 |
        grep -E 'stat::|(INITED|DONE).*cov:|ERROR|SUMMARY|Test unit written|fuzz check failed'
    fuzzer=${PIPESTATUS[0]}
    set -e
    # A fuzzer that dies (a crash, a failed check, a time-out, too much memory) fails the run,
    # whether or not it left an input behind.
    if [ "$fuzzer" -ne 0 ]; then
        echo "the $target fuzzer ended with exit code $fuzzer"
        status=1
    fi
    if ls "$build"/findings/$target-* >/dev/null 2>&1; then
        echo "findings for $target:"; ls "$build"/findings/$target-*
        status=1
    fi
done
exit $status
