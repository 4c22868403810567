#!/bin/sh
# A configure-request flood under two builds of Corvane side by side on one
# Xvfb: for each build and each request count N, a fresh corvane starts in
# an empty home, wmc_flood sends N move-and-resize requests for one managed
# window and reports the time until a probe window mapped after them is
# managed; the script adds corvane's peak resident memory and CPU time.
# With -R a raise follows each move (N moves and N raises, nothing to fold).
#
#   bench/wm-compare/flood-compare.sh -f WMC_FLOOD [-n "2000 20000"] [-r REPEAT] [-t TIMEOUT_S] [-R] NAME=CORVANE...
#
# Prints one Markdown table row per build, count and repeat.
set -u
counts="2000 20000 100000"
repeat=1
timeout=120
flood=
raise=
while getopts f:n:r:t:R opt; do
    case $opt in
    f) flood=$OPTARG ;;
    n) counts=$OPTARG ;;
    r) repeat=$OPTARG ;;
    t) timeout=$OPTARG ;;
    R) raise=raise ;;
    *) sed -n '9p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ -x "$flood" ] || { echo "flood-compare: no wmc_flood (-f)" >&2; exit 2; }

work=$(mktemp -d /tmp/flood-compare.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "flood-compare: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

echo "| Build | N | Caught up (ms) | Final size kept | Peak RSS (MiB) | CPU (s) |"
echo "|---|---:|---:|---|---:|---:|"
for round in $(seq "$repeat"); do
    for n in $counts; do
        for spec in "$@"; do
            name=${spec%%=*}
            bin=${spec#*=}
            rm -rf "$work/home" "$work/x11root"
            mkdir -p "$work/home/GNUstep/Defaults" "$work/x11root"
            HOME="$work/home" X11ROOT="$work/x11root" "$bin" >"$work/wm.log" 2>&1 &
            wm_pid=$!
            result=$("$flood" "$n" "$timeout" $raise) || { cat "$work/wm.log" >&2; result="- -"; }
            hwm=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$wm_pid/status")
            cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$wm_pid/stat")
            kill -TERM "$wm_pid"
            wait "$wm_pid" 2>/dev/null
            wm_pid=
            echo "| $name | $n | ${result% *} | ${result#* } | $hwm | $cpu |"
        done
    done
done
