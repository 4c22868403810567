#!/bin/sh
# Installs what is needed, builds Corvane, installs it into a staging
# directory and runs it: nested in a Xephyr window when DISPLAY names a
# display, else on a virtual Xvfb display. An xterm is started under it and a
# screenshot of the result is left in a PNG file (its path is printed).
#
# Environment: CORVANE_BUILD (build directory, default build/run),
# CORVANE_STAGE (staging prefix, default <build>/stage), CORVANE_SHOT
# (screenshot, default <build>/corvane-shot.png), CORVANE_SIZE (screen size,
# default 1024x768), CORVANE_WAIT (with Xephyr: 1 keeps running until the
# Xephyr window is closed, the default; 0 stops after the screenshot).
# Corvane runs with a home of its own below the staging directory, so the
# user's own settings are neither read nor changed.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD:-$here/build/run}
stage=${CORVANE_STAGE:-$build/stage}
shot=${CORVANE_SHOT:-$build/corvane-shot.png}
size=${CORVANE_SIZE:-1024x768}
wait_for_user=${CORVANE_WAIT:-1}

say() { echo "run-corvane: $*"; }

say "installing the packages that are needed"
sh "$here/scripts/install-deps.sh"

say "building in $build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$stage" >/dev/null
cmake --build "$build"
say "installing into $stage"
cmake --install "$build" >/dev/null

run=$(mktemp -d)
server_pid=""
wm_pid=""
term_pid=""
cleanup() {
    for pid in $term_pid $wm_pid $server_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The X server picks a free display itself and writes its number.
if [ -n "${DISPLAY:-}" ] && command -v Xephyr >/dev/null 2>&1; then
    say "starting a nested display (Xephyr) on $DISPLAY"
    Xephyr -displayfd 1 -screen "$size" -title Corvane -nolisten tcp >"$run/display" 2>"$run/server.log" &
    nested=1
else
    say "no display to nest in: starting a virtual one (Xvfb)"
    Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp >"$run/display" 2>"$run/server.log" &
    nested=0
fi
server_pid=$!

waited=0
while ! [ -s "$run/display" ]; do
    if ! kill -0 "$server_pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
        say "the X server did not start:"
        cat "$run/server.log" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
display=:$(head -n 1 "$run/display")
say "display $display"

home=$stage/home
mkdir -p "$home"
export HOME="$home" X11ROOT="$stage" DISPLAY="$display"
unset GNUSTEP_USER_ROOT
export PATH="$stage/bin:$PATH"
corvane.inst >/dev/null

say "starting Corvane (log: $build/corvane.log)"
corvane >"$build/corvane.log" 2>&1 &
wm_pid=$!

# Corvane owns the display once it advertises its protocols on the root.
waited=0
until xprop -root _CORVANE_WM_PROTOCOLS 2>/dev/null | grep -q '='; do
    if ! kill -0 "$wm_pid" 2>/dev/null || [ "$waited" -ge 150 ]; then
        say "Corvane did not start:"
        cat "$build/corvane.log" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done

say "starting an xterm"
xterm -geometry 80x24+120+100 -title "xterm under Corvane" &
term_pid=$!
waited=0
until xwininfo -root -tree 2>/dev/null | grep -q '"xterm under Corvane"'; do
    if ! kill -0 "$term_pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
        say "the xterm did not appear"
        break
    fi
    sleep 0.1
    waited=$((waited + 1))
done
sleep 1 # let the window manager finish drawing

convert=convert
[ -x /usr/bin/convert ] && convert=/usr/bin/convert
xwd -root -silent -display "$display" | "$convert" xwd:- "png:$shot"
say "screenshot: $shot"

if [ "$nested" -eq 1 ] && [ "$wait_for_user" != 0 ]; then
    say "Corvane runs in the Xephyr window; close it (or press Ctrl-C) to stop"
    wait "$server_pid" || true
fi
