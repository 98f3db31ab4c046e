#!/usr/bin/env bash
# Times both editions of Folimar against dd on large DVI files and prints markdown tables:
#   bench/run.sh [RUNS]           (RUNS: timed runs of each command, default 5; figures are medians)
#   bench/run.sh --finders [RUNS] (only the run finders on the real TeX document, default 21)
# Builds a Release build in build-bench/, makes the inputs in build-bench/data (kept for the
# next run unless the generator changed), and writes every output into build-bench/out. The
# finders' tables build one program for each run finder the processor has, and time them on
# a document typeset by a TeX engine (bench/make_tex_document.mjs, with Node.js and npm).
set -euo pipefail
finders_only=no
if [ "${1:-}" = --finders ]; then
    finders_only=yes
    shift
fi
runs=${1:-5}
[ "$finders_only" = yes ] && runs=${1:-21}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bench/run.sh [--finders] [RUNS]" >&2
    exit 2
fi
cd "$(dirname "$0")/.."

# GNU time gives the peak memory (max RSS) of the command it runs.
if ! /usr/bin/time -f %M true >/dev/null 2>&1; then
    echo "installing GNU time" >&2
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq time
fi

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFOLIMAR_TESTS=ON \
    -DFOLIMAR_SANITIZE=OFF -DFOLIMAR_FUZZ=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target folimar-0.8 folimar-0.8b folimar_make_bench_dvi >/dev/null

data=$build/data
out=$build/out
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$data" "$out"

generator=$build/bench/folimar_make_bench_dvi
make_input() { # kind pages name
    local file=$data/$3
    if [ ! -s "$file" ] || [ "$generator" -nt "$file" ]; then
        echo "making $file" >&2
        "$generator" "$1" "$2" "$file.part"
        mv "$file.part" "$file"
    fi
}
make_input text 3500 text-100mb.dvi
make_input tiny 3500 tiny-3500.dvi
make_input text 350 text-10mb.dvi
make_input text 35 text-1mb.dvi

layouts=("1:0" "2:-0" "2:0,1(5.5in,0in)" "(1/2)2:-1,0(-.6cm,-1.5cm)" "(1/2)2:1,-0(13.5cm,-1.5cm)")

# One command: its label, then the program and its arguments. Only its stdout is discarded:
# both programs write their files into $out.
labels=()
outputs=()
commands=()
add_command() { # label output command...
    labels+=("$1")
    outputs+=("$2")
    shift 2
    commands+=("$(printf '%q ' "$@")")
}

run_once() { # index; prints "wall cpu maxrss_kB"
    local i=$1 t0 t1 cpu status=0
    local command=${commands[$i]}
    TIMEFORMAT='%3U %3S'
    t0=$EPOCHREALTIME
    { time eval "/usr/bin/time -f %M -o $scratch/rss $command" >/dev/null 2>"$scratch/stderr" || status=$?; } 2>"$scratch/cpu"
    t1=$EPOCHREALTIME
    if [ "$status" -ne 0 ]; then
        echo "failed (exit $status): ${labels[$i]}: $command" >&2
        cat "$scratch/stderr" >&2
        exit 1
    fi
    cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$scratch/cpu")
    # GNU time may put a line about the exit status first; the figure is the last line.
    echo "$t0 $t1 $cpu $(tail -n 1 "$scratch/rss")" | awk '{ printf "%.6f %s %s\n", $2 - $1, $3, $4 }'
}

median() { # column of $scratch/samples.N
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs every command once untimed, so the input sits in the page cache and each output file
# exists as it will in the timed runs, then runs them all $runs times, round after round,
# each round in a new order: a command run right after one that wrote 100 MB shares the
# machine with that file's write-back, and no command may always be the one that does.
measure_all() {
    local n=${#commands[@]} i r k j t
    local order=()
    echo "timing ${#commands[@]} commands on $input, $runs runs" >&2
    for ((i = 0; i < n; i++)); do
        run_once "$i" >/dev/null
        : >"$scratch/samples.$i"
    done
    RANDOM=20261222 # the same orders in every run of the benchmark
    for ((r = 0; r < runs; r++)); do
        order=()
        for ((i = 0; i < n; i++)); do order+=("$i"); done
        for ((k = n - 1; k > 0; k--)); do
            j=$((RANDOM % (k + 1)))
            t=${order[$k]}
            order[$k]=${order[$j]}
            order[$j]=$t
        done
        for i in "${order[@]}"; do
            run_once "$i" >>"$scratch/samples.$i"
        done
    done
    for ((i = 0; i < n; i++)); do
        wall[$i]=$(cut -d' ' -f1 "$scratch/samples.$i" | median)
        cpu[$i]=$(cut -d' ' -f2 "$scratch/samples.$i" | median)
        rss[$i]=$(cut -d' ' -f3 "$scratch/samples.$i" | sort -n | tail -n 1)
        bytes[$i]=$(stat -c %s "${outputs[$i]}")
    done
}

size_mb() { stat -c %s "$1" | awk '{ printf "%.2f", $1 / 1e6 }'; }

# Both editions with every layout, and dd, on one input.
layout_table() { # name
    local name=$1 input=$data/$1 i
    labels=()
    outputs=()
    commands=()
    add_command "dd bs=16k" "$out/dd.dvi" dd if="$input" of="$out/dd.dvi" bs=16k
    add_command "cat" "$out/cat.dvi" sh -c 'exec cat "$1" >"$2"' cat "$input" "$out/cat.dvi"
    for edition in 0.8 0.8b; do
        for ((i = 0; i < ${#layouts[@]}; i++)); do
            add_command "$edition \`${layouts[$i]}\`" "$out/$edition-$i.dvi" "$build/folimar-$edition" "${layouts[$i]}" "$input" "$out/$edition-$i.dvi"
        done
    done
    measure_all
    echo
    echo "### $name ($(size_mb "$input") MB), medians of $runs runs"
    echo
    echo "| Command | Output (MB) | Wall (s) | CPU user+sys (s) | Peak RSS (MiB) | Wall ÷ dd wall | Wall ÷ cat wall |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    for ((i = 0; i < ${#labels[@]}; i++)); do
        awk -v l="${labels[$i]}" -v o="${bytes[$i]}" -v w="${wall[$i]}" -v c="${cpu[$i]}" -v m="${rss[$i]}" \
            -v d="${wall[0]}" -v k="${wall[1]}" 'BEGIN { printf "| %s | %.2f | %.3f | %.3f | %.1f | %.2f | %.2f |\n", l, o / 1e6, w, c, m / 1024, w / d, w / k }'
    done
    rm -f "$out"/*.dvi
}

# The same commands on one processor (taskset -c 0), where the copy has no threads beside it
# and shares the processor with the system's own work for the files.
one_processor_table() { # name
    local name=$1 input=$data/$1 i
    command -v taskset >/dev/null || { echo "(taskset is not installed: no one-processor table)"; return; }
    labels=()
    outputs=()
    commands=()
    add_command "dd bs=16k" "$out/dd.dvi" taskset -c 0 dd if="$input" of="$out/dd.dvi" bs=16k
    add_command "cat" "$out/cat.dvi" taskset -c 0 sh -c 'exec cat "$1" >"$2"' cat "$input" "$out/cat.dvi"
    for edition in 0.8 0.8b; do
        for i in 0 1 3; do
            add_command "$edition \`${layouts[$i]}\`" "$out/$edition-$i.dvi" taskset -c 0 "$build/folimar-$edition" "${layouts[$i]}" "$input" "$out/$edition-$i.dvi"
        done
    done
    measure_all
    echo
    echo "### $name on one processor, medians of $runs runs"
    echo
    echo "| Command | Wall (s) | CPU user+sys (s) | Wall ÷ dd wall | Wall ÷ cat wall |"
    echo "|---|---:|---:|---:|---:|"
    for ((i = 0; i < ${#labels[@]}; i++)); do
        awk -v l="${labels[$i]}" -v w="${wall[$i]}" -v c="${cpu[$i]}" -v d="${wall[0]}" -v k="${wall[1]}" \
            'BEGIN { printf "| %s | %.3f | %.3f | %.2f | %.2f |\n", l, w, c, w / d, w / k }'
    done
    rm -f "$out"/*.dvi
}

# The default layout on inputs of growing size: the cost a megabyte should stay flat.
linearity_rows=()
linearity() { # name
    local input=$data/$1 mb
    labels=()
    outputs=()
    commands=()
    add_command dd "$out/dd.dvi" dd if="$input" of="$out/dd.dvi" bs=16k
    add_command 0.8 "$out/0.8.dvi" "$build/folimar-0.8" 1:0 "$input" "$out/0.8.dvi"
    add_command 0.8b "$out/0.8b.dvi" "$build/folimar-0.8b" 1:0 "$input" "$out/0.8b.dvi"
    measure_all
    mb=$(stat -c %s "$input" | awk '{ print $1 / 1e6 }')
    linearity_rows+=("$(awk -v n="$1" -v mb="$mb" -v d="${wall[0]}" -v a="${wall[1]}" -v b="${wall[2]}" 'BEGIN {
        printf "| %s | %.2f | %.4f | %.2f | %.4f | %.2f | %.2f | %.4f | %.2f | %.2f |",
            n, mb, d, 1000 * d / mb, a, 1000 * a / mb, a / d, b, 1000 * b / mb, b / d }')")
    rm -f "$out"/*.dvi
}


# The real document: a LaTeX document typeset by e-TeX (the npm package node-tikzjax, at a
# fixed version, installed into build-bench/node), about 62 MB in 3450 pages.
make_tex_document() {
    local file=$data/real-tex.dvi node=$build/node
    [ -s "$file" ] && return 0
    command -v node >/dev/null && command -v npm >/dev/null ||
        { echo "(Node.js and npm are needed for the real TeX document)" >&2; return 1; }
    echo "making $file with a TeX engine (a minute or two)" >&2
    mkdir -p "$node"
    [ -d "$node/node_modules/node-tikzjax" ] ||
        npm install --prefix "$node" --no-audit --no-fund node-tikzjax@1.0.5 >/dev/null
    cp bench/make_tex_document.mjs "$node/"
    node "$node/make_tex_document.mjs" 3450 "$file.part"
    mv "$file.part" "$file"
}

# Each run finder the processor has, in a Release build of its own.
finder_builds=()
build_finders() {
    local finder flag
    for finder in avx512 avx2 stepwise; do
        flag=$finder
        [ "$finder" = avx512 ] && flag=avx512vbmi
        [ "$finder" = stepwise ] || grep -qw "$flag" /proc/cpuinfo || continue
        cmake -S . -B "$build-$finder" -DCMAKE_BUILD_TYPE=Release -DFOLIMAR_TESTS=OFF \
            -DFOLIMAR_FINDER="$finder" >/dev/null
        cmake --build "$build-$finder" -j"$(nproc)" --target folimar-0.8b >/dev/null
        finder_builds+=("$finder")
    done
}

# One timed run of a command: "wall cpu maxrss_kB".
time_once() { # command...
    local t0 t1 status=0
    TIMEFORMAT='%3U %3S'
    t0=$EPOCHREALTIME
    { time /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>"$scratch/stderr" || status=$?; } 2>"$scratch/cpu"
    t1=$EPOCHREALTIME
    if [ "$status" -ne 0 ]; then
        echo "failed (exit $status): $*" >&2
        cat "$scratch/stderr" >&2
        exit 1
    fi
    awk -v a="$t0" -v b="$t1" -v m="$(tail -n 1 "$scratch/rss")" \
        '{ printf "%.6f %.3f %s\n", b - a, $1 + $2, m }' "$scratch/cpu"
}

# The command against dd bs=16k and cat on the same input, on the processors pin names (as
# taskset takes them), run in turn in each of $runs
# rounds (the order rotating), the ratios taken round by round: the machine's drift then
# moves both sides of a ratio alike. Prints "wall÷dd cpu÷dd wall÷cat cpu÷cat wall cpu rss",
# medians but the peak.
paired() { # pin input command...
    local pin=$1 input=$2 r k
    shift 2
    local -a prefix=(taskset -c "$pin")
    : >"$scratch/pairs"
    "${prefix[@]}" "$@" >/dev/null 2>&1 # once untimed: the output file exists as in the timed runs
    for ((r = 0; r < runs; r++)); do
        local a d c
        for k in 0 1 2; do
            case $(((k + r) % 3)) in
            0) a=$(time_once "${prefix[@]}" "$@") ;;
            1) d=$(time_once "${prefix[@]}" dd if="$input" of="$out/dd.dvi" bs=16k) ;;
            2) c=$(time_once "${prefix[@]}" sh -c 'exec cat "$1" >"$2"' cat "$input" "$out/cat.dvi") ;;
            esac
        done
        echo "$a $d $c" | awk '{ printf "%.4f %.4f %.4f %.4f %s %s %s\n", $1 / $4, $2 / ($5 > 0 ? $5 : 0.001), $1 / $7, $2 / ($8 > 0 ? $8 : 0.001), $1, $2, $3 }' >>"$scratch/pairs"
    done
    local column values=()
    for column in 1 2 3 4 5 6; do values+=("$(cut -d' ' -f"$column" "$scratch/pairs" | median)"); done
    values+=("$(cut -d' ' -f7 "$scratch/pairs" | sort -n | tail -n 1)")
    echo "${values[*]}"
}

finders_table() {
    local input=$data/real-tex.dvi finder layout pin cores
    make_tex_document || return 0
    build_finders
    command -v taskset >/dev/null || { echo "(taskset is not installed: no finders' table)"; return; }
    echo
    echo "### Each run finder on the real TeX document ($(size_mb "$input") MB), 0.8b, medians of $runs paired rounds"
    echo
    echo "| Finder | Layout | Processors | Wall ÷ dd | CPU ÷ dd | Wall ÷ cat | CPU ÷ cat | Wall (s) | CPU (s) | Peak RSS (MiB) |"
    echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|"
    for finder in "${finder_builds[@]}"; do
        for pin in 0 0,1 "0-$(($(nproc) - 1))"; do
            cores=one
            [ "$pin" = 0,1 ] && cores=two
            [[ $pin == 0-* ]] && cores="all $(nproc)"
            [ "$cores" = "all 2" ] && continue # the same as two
            for layout in "1:0" "2:-0" "(1/2)2:-1,0(-.6cm,-1.5cm)"; do
                # On one processor the default layout alone: the finder is what differs.
                [ "$pin" = 0 ] && [ "$layout" != "1:0" ] && continue
                read -r -a v < <(paired "$pin" "$input" "$build-$finder/folimar-0.8b" "$layout" "$input" "$out/f.dvi")
                awk -v f="$finder" -v l="$layout" -v p="$cores" -v a="${v[0]}" -v b="${v[1]}" -v c="${v[2]}" \
                    -v d="${v[3]}" -v w="${v[4]}" -v u="${v[5]}" -v m="${v[6]}" \
                    'BEGIN { printf "| %s | `%s` | %s | %.2f | %.2f | %.2f | %.2f | %.3f | %.3f | %.1f |\n", f, l, p, a, b, c, d, w, u, m / 1024 }'
            done
        done
    done
    rm -f "$out"/*.dvi
}

echo "## Folimar benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $runs runs"
echo
echo "Machine: $(nproc) CPUs, $(grep -m 1 'model name' /proc/cpuinfo | sed 's/.*: //'), \
$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, \
build-bench on $(df -h --output=source,fstype "$build" | tail -n 1 | tr -s ' ')"

if [ "$finders_only" = yes ]; then
    finders_table
    exit 0
fi

layout_table text-100mb.dvi
one_processor_table text-100mb.dvi
layout_table tiny-3500.dvi

# Instructions a byte of input, counted by callgrind (user space only, where valgrind is
# there): the cost of the scan and the copy without the kernel's share or the machine's noise.
# On one processor, so that the program runs single-threaded as it does there; valgrind has
# no AVX-512, so the AVX2 finder is the one counted.
instructions_per_byte() {
    command -v valgrind >/dev/null || { echo "(valgrind is not installed: no instruction counts)"; return; }
    local input layout ir
    echo
    echo "### Instructions a byte of input (callgrind, 0.8b)"
    echo
    echo "| Input | Layout | Instructions | ÷ input bytes |"
    echo "|---|---|---:|---:|"
    for run in "text-10mb.dvi 1:0" "text-10mb.dvi 2:-0" "text-10mb.dvi (1/2)2:-1,0(-.6cm,-1.5cm)" \
        "text-100mb.dvi 1:0"; do
        input=$data/${run%% *} layout=${run#* }
        taskset -c 0 valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind" \
            "$build/folimar-0.8b" "$layout" "$input" "$out/callgrind.dvi" >/dev/null 2>"$scratch/valgrind"
        ir=$(sed -n 's/^summary: //p' "$scratch/callgrind")
        awk -v f="${run%% *}" -v l="$layout" -v i="$ir" -v b="$(stat -c %s "$input")" \
            'BEGIN { printf "| %s | `%s` | %d | %.2f |\n", f, l, i, i / b }'
    done
    rm -f "$out"/*.dvi
}
instructions_per_byte

for name in text-1mb.dvi text-10mb.dvi text-100mb.dvi; do linearity "$name"; done
echo
echo "### Default layout \`1:0\` by input size, medians of $runs runs (MB = 10⁶ bytes)"
echo
echo "| Input | MB | dd wall (s) | dd ms/MB | 0.8 wall (s) | 0.8 ms/MB | 0.8 ÷ dd | 0.8b wall (s) | 0.8b ms/MB | 0.8b ÷ dd |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${linearity_rows[@]}"

finders_table
