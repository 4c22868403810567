#!/bin/sh
# What the dock and the clips cost at start-up and at the end: Corvane on one
# Xvfb (1280 x 1024) started on a desktop of one window, once with a state
# file holding the dock and three workspaces' clips with 100 docked icons
# between them (15 in the dock, 31 + 31 + 23 in the clips) and once with
# the dock and the clips left out (-nodock -noclip, the same workspaces).
# Start-up is measured by wmc_client (from the exec until the window is
# managed, which comes after the dock and the clips are rebuilt); the end
# from SIGTERM until the process is gone, the state (the dock's with it)
# written on the way.
#
#   bench/dock-startup.sh [-b BUILD] [-r REPEAT]
#
# BUILD is a Release build tree (default build/rel) holding core/corvane
# and bench/wm-compare/wmc_client. The medians of REPEAT rounds (default 9)
# are printed as a Markdown table.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build/rel"
repeat=9

while getopts b:r: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    r) repeat=$OPTARG ;;
    *) sed -n '12p' "$0" >&2; exit 2 ;;
    esac
done

corvane="$build/core/corvane"
client="$build/bench/wm-compare/wmc_client"
for f in "$corvane" "$client"; do
    if [ ! -x "$f" ]; then
        echo "dock-startup: no $f (build the tree first)" >&2
        exit 2
    fi
done

work=$(mktemp -d /tmp/dock-startup.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

: > "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -s "$work/display" ]; then
    echo "dock-startup: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=":$(head -n1 "$work/display" | tr -d '\n ')"
export DISPLAY

# ---- the two desktops ----
icon() { # name column row
    printf '{Name = "%s.App"; Command = "%s --start"; Position = "%s,%s"; AutoLaunch = No;}' \
        "$1" "$1" "$2" "$3"
}
clip() { # first count: icons in rings round the clip icon
    n=0
    out=""
    for r in -3 -2 -1 0 1 2 3; do
        for c in -2 -1 0 1 2; do
            [ "$r" = 0 ] && [ "$c" = 0 ] && continue
            [ $n -ge "$2" ] && break 2
            out="$out${out:+, }$(icon "c$1x$n" "$c" "$r")"
            n=$((n + 1))
        done
    done
    printf '{Applications = (%s); Collapsed = No; AutoCollapse = No;}' "$out"
}
dock=""
for row in $(seq 1 15); do
    dock="$dock, $(icon "d$row" 0 "$row")"
done
mkdir -p "$work/with/GNUstep/Defaults" "$work/without/GNUstep/Defaults" "$work/x11root"
cat > "$work/with/state" <<EOF
{
  Dock = {Position = "-64,0"; Lowered = Yes;
    Applications = ({Name = Logo.KVDock; Command = "-"; Position = "0,0";}$dock);};
  Clip = {Name = Logo.KVClip; Command = "-"; Position = "500,400";};
  Workspaces = ({Name = One; Clip = $(clip 1 31);}, {Name = Two; Clip = $(clip 2 31);},
    {Name = Three; Clip = $(clip 3 23);});
}
EOF
cat > "$work/without/state" <<'EOF'
{ Workspaces = ({Name = One;}, {Name = Two;}, {Name = Three;}); }
EOF
count=$(grep -o 'App"' "$work/with/state" | wc -l)
if [ "$count" -ne 100 ]; then
    echo "dock-startup: the state holds $count icons, not 100" >&2
    exit 1
fi

args_for() {
    case $1 in
    with) echo "" ;;
    without) echo "-nodock -noclip" ;;
    esac
}

now_ms() { date +%s%N | awk '{ printf "%.2f", $1 / 1e6 }'; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for round in $(seq 1 "$repeat"); do
    for desk in with without; do
        home="$work/$desk"
        cp "$home/state" "$home/GNUstep/Defaults/KVState"
        # shellcheck disable=SC2046
        set -- $("$client" startup 1 60 "$xvfb_pid" -- env HOME="$home" \
            X11ROOT="$work/x11root" "$corvane" $(args_for $desk) 2>>"$work/$desk.log")
        echo "${1:-timeout}" >> "$work/$desk.start"
        "$client" free >/dev/null 2>&1 || sleep 1

        cp "$home/state" "$home/GNUstep/Defaults/KVState"
        # shellcheck disable=SC2046
        HOME="$home" X11ROOT="$work/x11root" "$corvane" $(args_for $desk) \
            >>"$work/$desk.log" 2>&1 &
        wm_pid=$!
        "$client" wait 30 >/dev/null 2>&1
        t0=$(now_ms)
        kill -TERM "$wm_pid"
        wait "$wm_pid"
        t1=$(now_ms)
        wm_pid=
        echo "$t0 $t1" | awk '{ printf "%.2f\n", $2 - $1 }' >> "$work/$desk.end"
        i=0
        while ! "$client" free >/dev/null 2>&1 && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    done
done

saved=$(wc -c < "$work/with/GNUstep/Defaults/KVState")
with_start=$(median < "$work/with.start")
without_start=$(median < "$work/without.start")
with_end=$(median < "$work/with.end")
without_end=$(median < "$work/without.end")
echo "| desktop | start-up ms (median) | end with the save ms (median) |"
echo "|---|---:|---:|"
echo "| dock and 3 clips, 100 docked icons | $with_start | $with_end |"
echo "| -nodock -noclip | $without_start | $without_end |"
echo "| ratio | $(echo "$with_start $without_start" | awk '{ printf "%.2f", $1 / $2 }') | $(echo "$with_end $without_end" | awk '{ printf "%.2f", $1 / $2 }') |"
echo
echo "$repeat rounds; the state written with the dock: $saved bytes; $(git -C "$top" describe --always --dirty 2>/dev/null)"
