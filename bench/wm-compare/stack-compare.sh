#!/bin/sh
# The root's client lists under a burst: wmc_stack maps N windows in one
# burst, then raises them all in another order in one burst; the table
# gives the time until every window is managed, until _NET_CLIENT_LIST
# names them all, until _NET_CLIENT_LIST_STACKING holds the raised order,
# and how often each list was written meanwhile, with the CPU time of the
# window manager and of the X server over both bursts. A fresh Xvfb and a fresh
# Corvane (empty home) for each run; with -c an older corvane binary runs
# in alternation with the tree's, in the same rounds (rows "-c" and "tree").
#
#   bench/wm-compare/stack-compare.sh [-b BUILD] [-c OTHER_CORVANE] [-n "2000"] [-r 3] [-t 120]
#
# BUILD is a Release build tree (default build/rel). Prints a Markdown table.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/rel"
counts="2000"
rounds=3
timeout=120
other=
while getopts b:c:n:r:t: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    c) other=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    n) counts=$OPTARG ;;
    r) rounds=$OPTARG ;;
    t) timeout=$OPTARG ;;
    *) sed -n '10p' "$0" >&2; exit 2 ;;
    esac
done
stack="$build/bench/wm-compare/wmc_stack"
client="$build/bench/wm-compare/wmc_client"
corvane="$build/core/corvane"
[ -x "$stack" ] || { echo "stack-compare: no $stack (build the tree first)" >&2; exit 2; }

work=$(mktemp -d /tmp/stack-compare.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

start_x() {
    : > "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    i=0
    while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -s "$work/display" ] || { echo "stack-compare: Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -n1 "$work/display" | tr -d '\n ')"
    export DISPLAY
}
stop_x() {
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}

# User + system CPU seconds of a process so far (the fields after the
# command name, which cannot hold a parenthesis here).
cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' "/proc/$1/stat" 2>/dev/null || echo 0
}

binaries="$corvane"
[ -n "$other" ] && binaries="$other $corvane"

echo "| Corvane | N | round | managed ms | listed ms | list writes | stacking writes | restacked ms | restack writes | WM CPU s | X server CPU s |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in $counts; do
    r=1
    while [ $r -le "$rounds" ]; do
        for wm in $binaries; do
            label="-c"
            [ "$wm" = "$corvane" ] && label="tree"
            start_x
            rm -rf "$work/home"
            mkdir -p "$work/home/GNUstep/Defaults" "$work/x11root"
            HOME="$work/home" X11ROOT="$work/x11root" "$wm" >"$work/corvane.log" 2>&1 &
            wm_pid=$!
            if "$client" wait 30 >/dev/null 2>&1; then
                wm0=$(cpu "$wm_pid")
                x0=$(cpu "$xvfb_pid")
                set -- $(timeout -s KILL $((timeout * 3)) "$stack" "$n" "$timeout")
                wm1=$(cpu "$wm_pid")
                x1=$(cpu "$xvfb_pid")
                wmcpu=$(echo "$wm1 $wm0" | awk '{ printf "%.2f", $1 - $2 }')
                xcpu=$(echo "$x1 $x0" | awk '{ printf "%.2f", $1 - $2 }')
                echo "| $label | $n | $r | ${1:-timeout} | ${2:-} | ${3:-} | ${4:-} | ${5:-} | ${6:-} | $wmcpu | $xcpu |"
            else
                echo "| $label | $n | $r | nostart | | | | | | | |"
            fi
            kill -TERM "$wm_pid" 2>/dev/null
            wait "$wm_pid" 2>/dev/null
            wm_pid=
            stop_x
        done
        r=$((r + 1))
    done
done
