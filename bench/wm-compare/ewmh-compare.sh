#!/bin/bash
# What a pager and a user see of a window manager through the extended
# hints, for several managers side by side: each runs on a fresh Xvfb in an
# empty home, with two xterms and a zenity dialog, and wmctrl and xdotool
# list, switch, activate, move, send to a desktop, make full screen, keep
# above and close. Prints one block per manager, the same lines for each,
# so that the blocks can be compared.
#
#   bench/wm-compare/ewmh-compare.sh CORVANE [openbox icewm ...]
set -u
for tool in Xvfb wmctrl xdotool xterm zenity xprop; do
    command -v "$tool" >/dev/null || { echo "ewmh-compare: $tool is missing" >&2; exit 1; }
done
one() {
    wm="$1"
    d=:$((200 + RANDOM % 500))
    home=$(mktemp -d)
    mkdir -p "$home/GNUstep/Defaults" "$home/GNUstep/Library/Corvane"
    Xvfb "$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xv=$!
    sleep 0.5
    export DISPLAY=$d HOME=$home
    "$wm" >/dev/null 2>&1 &
    w=$!
    sleep 1.5
    xterm -name termA -T "Term A" -geometry 80x20+50+50 >/dev/null 2>&1 &
    x1=$!
    xterm -name termB -T "Term B" -geometry 80x20+400+300 >/dev/null 2>&1 &
    x2=$!
    zenity --info --text=hello --title="Zen Window" >/dev/null 2>&1 &
    z=$!
    sleep 2.5
    geometry() { xdotool search --name "$1" getwindowgeometry 2>/dev/null | grep -o 'Geometry.*' | head -1; }
    echo "manager: $(wmctrl -m | sed -n 's/^Name: //p')"
    echo "clients: $(wmctrl -l | awk '{$1=$2=$3=""; print}' | sed 's/^ *//' | sort | tr '\n' ',')"
    wmctrl -n 3; sleep 0.3
    echo "desktops after -n 3: $(wmctrl -d | wc -l)"
    wmctrl -s 1; sleep 0.3
    echo "current after -s 1: $(wmctrl -d | awk '$2=="*"{print $1}')"
    wmctrl -s 0; sleep 0.3
    wmctrl -a "Term A"; sleep 0.3
    echo "active after -a: $(xdotool getactivewindow getwindowname 2>/dev/null)"
    xdotool search --name "Term B" windowactivate 2>/dev/null; sleep 0.3
    echo "active after windowactivate: $(xdotool getactivewindow getwindowname 2>/dev/null)"
    wmctrl -r "Term A" -e 0,100,100,400,300; sleep 0.4
    echo "Term A after -e 400x300: $(geometry 'Term A')"
    wmctrl -r "Term B" -t 1; sleep 0.3
    echo "Term B after -t 1: desktop $(wmctrl -l | grep 'Term B' | awk '{print $2}')"
    xdotool search --name "Term A" set_desktop_for_window %@ 2 2>/dev/null; sleep 0.3
    echo "Term A after set_desktop_for_window 2: desktop $(wmctrl -l | grep 'Term A' | awk '{print $2}')"
    wmctrl -r "Zen Window" -b add,fullscreen; sleep 0.5
    echo "zenity full screen: $(geometry 'Zen Window')"
    wmctrl -r "Zen Window" -b remove,fullscreen; sleep 0.5
    echo "zenity back: $(geometry 'Zen Window')"
    wmctrl -r "Zen Window" -b add,above; sleep 0.3
    echo "zenity state: $(xprop -name 'Zen Window' _NET_WM_STATE 2>/dev/null | sed 's/.*= //')"
    wmctrl -c "Zen Window"; sleep 0.8
    echo "zenity closed by -c: $(kill -0 $z 2>/dev/null && echo no || echo yes)"
    kill $x1 $x2 $z 2>/dev/null
    kill $w 2>/dev/null
    sleep 0.3
    kill $xv 2>/dev/null
    rm -rf "$home"
}
for wm in "$@"; do
    echo "== $wm"
    one "$wm"
done
