#!/bin/sh
# Miniaturizing and restoring N windows in a row (animation off), and the
# time of the Nth miniaturize alone (the placement of the Nth miniwindow
# among N - 1 others), beside the floor measured in the same run: the same
# states made by the client itself with no window manager (the X server's
# share of the work). A fresh Xvfb and a fresh Corvane for each N.
#
#   bench/wm-compare/iconify-compare.sh [-b BUILD] [-n "200 500"] [-r 3]
#
# BUILD is a Release build tree (default build/rel). Prints a Markdown table.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/rel"
counts="200 500"
rounds=3
while getopts b:n:r: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) counts=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) sed -n '9p' "$0" >&2; exit 2 ;;
    esac
done
iconify="$build/bench/wm-compare/wmc_iconify"
client="$build/bench/wm-compare/wmc_client"
corvane="$build/core/corvane"
[ -x "$iconify" ] || { echo "iconify-compare: no $iconify (build the tree first)" >&2; exit 2; }

work=$(mktemp -d /tmp/iconify-compare.XXXXXX)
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
    [ -s "$work/display" ] || { echo "iconify-compare: Xvfb did not start" >&2; exit 1; }
    DISPLAY=":$(head -n1 "$work/display" | tr -d '\n ')"
    export DISPLAY
}
stop_x() {
    kill -TERM "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}

mkdir -p "$work/home/GNUstep/Defaults" "$work/x11root"
echo '{DisableAnimations = YES;}' > "$work/home/GNUstep/Defaults/Corvane"

echo "| Manager | N | round | miniaturize all ms | restore all ms | first ms | median ms | Nth ms |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for n in $counts; do
    r=1
    while [ $r -le "$rounds" ]; do
        for who in corvane floor; do
            start_x
            if [ "$who" = corvane ]; then
                HOME="$work/home" X11ROOT="$work/x11root" "$corvane" >"$work/corvane.log" 2>&1 &
                wm_pid=$!
                "$client" wait 30 >/dev/null 2>&1 || { echo "| corvane | $n | $r | nostart | | | | |"; }
                set -- $(timeout -s KILL 600 "$iconify" "$n" 300)
            else
                set -- $(timeout -s KILL 600 "$iconify" floor "$n" 300)
            fi
            echo "| $who | $n | $r | ${1:-timeout} | ${2:-} | ${3:-} | ${4:-} | ${5:-} |"
            if [ -n "$wm_pid" ]; then
                kill -TERM "$wm_pid" 2>/dev/null
                wait "$wm_pid" 2>/dev/null
                wm_pid=
            fi
            stop_x
        done
        r=$((r + 1))
    done
done
