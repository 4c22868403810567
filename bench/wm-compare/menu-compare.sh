#!/bin/sh
# Opening the window list of N managed windows: Corvane (middle root click,
# its window list menu) beside twm (a middle root click bound to its
# TwmWindows menu) on one Xvfb. For each manager a fresh instance runs,
# wmc_menu maps N windows, waits until they are managed and opens the list
# K times, from the press to the map of the menu; the first opening is cold,
# the others warm.
#
#   bench/wm-compare/menu-compare.sh [-b BUILD] [-n "500"] [-k 21]
#
# BUILD is a Release build tree (default build/rel) holding core/corvane and
# bench/wm-compare/wmc_menu and wmc_client. Prints a Markdown table.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/rel"
counts="500"
rounds=21
while getopts b:n:k: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) counts=$OPTARG ;;
    k) rounds=$OPTARG ;;
    *) sed -n '10p' "$0" >&2; exit 2 ;;
    esac
done
menu="$build/bench/wm-compare/wmc_menu"
client="$build/bench/wm-compare/wmc_client"
corvane="$build/core/corvane"
[ -x "$menu" ] || { echo "menu-compare: no $menu (build the tree first)" >&2; exit 2; }

work=$(mktemp -d /tmp/menu-compare.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

: > "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { echo "menu-compare: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display" | tr -d '\n ')"
export DISPLAY

mkdir -p "$work/home/GNUstep/Defaults" "$work/x11root"
# twm holds the server while a menu is up unless told not to: the client
# could not see the menu (nor close it) through the grab.
cat > "$work/twmrc" <<'TWM'
RandomPlacement
NoGrabServer
Button2 = : root : f.menu "TwmWindows"
TWM

start_wm() {
    case $1 in
    corvane) HOME="$work/home" X11ROOT="$work/x11root" "$corvane" >"$work/$1.log" 2>&1 & ;;
    twm) HOME="$work/home" twm -f "$work/twmrc" >"$work/$1.log" 2>&1 & ;;
    esac
    wm_pid=$!
}
stop_wm() {
    kill -TERM "$wm_pid" 2>/dev/null
    i=0
    while kill -0 "$wm_pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -KILL "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    wm_pid=
    i=0
    while ! "$client" free && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}

echo "| Manager | N | cold ms | warm median ms | warm min ms | warm max ms |"
echo "|---|---:|---:|---:|---:|---:|"
for n in $counts; do
    for wm in corvane twm; do
        if [ "$wm" = twm ] && ! command -v twm >/dev/null 2>&1; then continue; fi
        start_wm "$wm"
        if ! "$client" wait 30 >/dev/null 2>&1; then
            echo "| $wm | $n | nostart | | | |"
            stop_wm
            continue
        fi
        set -- $(timeout -s KILL 300 "$menu" "$n" 2 "$rounds" 30)
        echo "| $wm | $n | ${1:-timeout} | ${2:-} | ${3:-} | ${4:-} |"
        stop_wm
    done
done
