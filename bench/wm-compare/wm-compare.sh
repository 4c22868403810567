#!/bin/sh
# Managing many windows: Corvane beside twm, openbox, fvwm and icewm on one
# Xvfb. For each window manager and each window count N, a fresh instance of
# the window manager is started, the client wmc_client maps N windows and
# reports the time until all are managed (reparented and in Normal state)
# and the time until all frames are gone after the windows are destroyed;
# the script adds the window manager's CPU time over the run, its peak
# resident memory and the X server's CPU time over the run. A window manager that is not installed is skipped.
# Two floors close the table: wmc_floor, the least a reparenting window
# manager can do (a plain frame, no painting), placing by cascade steps of
# Corvane's default title bar (floor-cascade) or at random (floor-random),
# so that the X server's own share of the managing time shows.
# The start-up case maps N windows while no window manager runs, then starts
# the window manager and measures from its exec until all N are managed
# (for N = 0 until it holds SubstructureRedirect on the root); CPU times and
# peak memory are taken at that moment. Its table follows the first.
#
#   bench/wm-compare/wm-compare.sh [-b BUILD] [-c CORVANE] [-n "100 500 2000"] [-s "0 50 500"] [-r REPEAT] [-t TIMEOUT_S] [-m "MANAGERS"]
#
# An empty list (-n "" or -s "") leaves that case out. CORVANE is the
# window manager binary measured (default BUILD/core/corvane), so that an
# older build can be measured with this script's client; its version is
# that of the source tree its build tree was configured from.
#
# BUILD is a Release build tree of this project (default build/rel) holding
# core/corvane, bench/wm-compare/wmc_client and wmc_floor. With REPEAT
# above 1 each case runs that many times, in rounds of every manager, and
# the median of each figure is shown.
# The table is printed in Markdown on standard output.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/rel"
counts="100 500 2000"
startup_counts="0 50 500"
repeat=1
timeout=180
managers="corvane twm openbox fvwm icewm floor-cascade floor-random"
corvane=

while getopts b:c:n:s:r:t:m: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    c) corvane=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    n) counts=$OPTARG ;;
    s) startup_counts=$OPTARG ;;
    r) repeat=$OPTARG ;;
    t) timeout=$OPTARG ;;
    m) managers=$OPTARG ;;
    *) sed -n '18p' "$0" >&2; exit 2 ;;
    esac
done

client="$build/bench/wm-compare/wmc_client"
[ -z "$corvane" ] && corvane="$build/core/corvane"
floor="$build/bench/wm-compare/wmc_floor"
if [ ! -x "$client" ]; then
    echo "wm-compare: no $client (build the tree first)" >&2
    exit 2
fi

work=$(mktemp -d /tmp/wm-compare.XXXXXX)
xvfb_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill -KILL "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null
    [ -n "${WMC_KEEP:-}" ] && echo "wm-compare: logs kept in $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT INT TERM

# ---- one server for every run ----
: > "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if [ ! -s "$work/display" ]; then
    echo "wm-compare: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=":$(head -n1 "$work/display" | tr -d '\n ')"
export DISPLAY

# ---- each window manager in a home of its own, with a plain set-up ----
mkdir -p "$work/home/GNUstep/Defaults" "$work/x11root"
cat > "$work/twmrc" <<'EOF'
RandomPlacement
EOF
cat > "$work/fvwmrc" <<'EOF'
# no modules, no menus: the default styles
EOF

installed() {
    case $1 in
    corvane) [ -x "$corvane" ] ;;
    floor-*) [ -x "$floor" ] ;;
    *) command -v "$1" >/dev/null 2>&1 ;;
    esac
}

# The source tree of the Corvane binary's build tree.
corvane_source() {
    cache="$(dirname "$corvane")/../CMakeCache.txt"
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache" 2>/dev/null)
    echo "${src:-$top}"
}

version() {
    case $1 in
    corvane) git -C "$(corvane_source)" describe --always --dirty 2>/dev/null || echo "?" ;;
    floor-*) git -C "$top" describe --always --dirty 2>/dev/null || echo "?" ;;
    fvwm) dpkg-query -W -f='${Version}' fvwm 2>/dev/null || echo "?" ;;
    *) dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "?" ;;
    esac
}

# The command line that starts a window manager, in the positional
# parameters of the caller's "eval set -- $(wm_command WM)".
wm_command() {
    case $1 in
    corvane) echo "env HOME='$work/home' X11ROOT='$work/x11root' '$corvane'" ;;
    twm) echo "env HOME='$work/home' twm -f '$work/twmrc'" ;;
    openbox) echo "env HOME='$work/home' openbox --sm-disable" ;;
    fvwm) echo "env HOME='$work/home' fvwm -f '$work/fvwmrc'" ;;
    icewm) echo "env HOME='$work/home' icewm" ;;
    floor-cascade) echo "'$floor' cascade 22" ;;
    floor-random) echo "'$floor' random" ;;
    esac
}

start_wm() {
    log="$work/$1.log"
    case $1 in
    corvane) HOME="$work/home" X11ROOT="$work/x11root" "$corvane" >"$log" 2>&1 & ;;
    twm) HOME="$work/home" twm -f "$work/twmrc" >"$log" 2>&1 & ;;
    openbox) HOME="$work/home" openbox --sm-disable >"$log" 2>&1 & ;;
    fvwm) HOME="$work/home" fvwm -f "$work/fvwmrc" >"$log" 2>&1 & ;;
    icewm) HOME="$work/home" icewm >"$log" 2>&1 & ;;
    floor-cascade) "$floor" cascade 22 >"$log" 2>&1 & ;;
    floor-random) "$floor" random >"$log" 2>&1 & ;;
    esac
    wm_pid=$!
}

stop_wm() {
    [ -z "$wm_pid" ] && return
    kill -TERM "$wm_pid" 2>/dev/null
    i=0
    while kill -0 "$wm_pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -KILL "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    wm_pid=
    # The next manager starts on an empty root.
    i=0
    while ! "$client" free && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}

ticks=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime of a process, in clock ticks
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
peak_kib() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

median() { # of the words given; "timeout" or "-" (not measured) when any is
    printf '%s\n' "$@" | sort -n | awk '
        /timeout/ { t = 1 } /^-$/ { u = 1 } { v[NR] = $1 }
        END { if (t || NR == 0) print "timeout"; else if (u) print "-"; else print v[int((NR + 1) / 2)] }'
}

# One case: prints "managed_ms destroyed_ms cpu_s peak_mib server_cpu_s".
one_run() {
    start_wm "$1"
    if ! "$client" wait 30 >>"$work/client.log" 2>&1; then
        stop_wm
        echo "nostart"
        return
    fi
    before=$(cpu_ticks "$wm_pid")
    xbefore=$(cpu_ticks "$xvfb_pid")
    # A manager that hangs holding a server grab would hold the client
    # (and so the script) forever: the client is bounded too.
    result=$(timeout -s KILL $((3 * timeout + 30)) "$client" run "$2" "$timeout")
    after=$(cpu_ticks "$wm_pid")
    xafter=$(cpu_ticks "$xvfb_pid")
    peak=$(peak_kib "$wm_pid")
    stop_wm
    [ -z "$result" ] && result="timeout timeout"
    cpu=$(awk -v a="$before" -v b="$after" -v t="$ticks" 'BEGIN { printf "%.2f", (b - a) / t }')
    xcpu=$(awk -v a="$xbefore" -v b="$xafter" -v t="$ticks" 'BEGIN { printf "%.2f", (b - a) / t }')
    mib=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
    echo "$result $cpu $mib $xcpu"
}

# The repeats of every case are taken in rounds, each round running every
# manager once, so that a machine whose speed drifts (a shared one) weighs
# on all managers alike rather than on the one that ran last.
results="$work/results"
mkdir -p "$results"
present=
for wm in $managers; do
    if installed "$wm"; then
        present="$present $wm"
    else
        echo "wm-compare: $wm is not installed: skipped" >&2
    fi
done
for n in $counts; do
    r=0
    while [ $r -lt "$repeat" ]; do
        for wm in $present; do
            [ -e "$results/$wm.$n.failed" ] && continue
            set -- $(one_run "$wm" "$n")
            if [ "$1" = nostart ]; then
                : > "$results/$wm.$n.failed"
                continue
            fi
            echo "$*" >> "$results/$wm.$n"
        done
        r=$((r + 1))
    done
done

# One start-up case: prints "managed_ms cpu_s peak_mib server_cpu_s", or
# "nostart" when the window manager did not manage every window in time.
startup_run() {
    eval set -- "$1" "$2" $(wm_command "$1")
    wm=$1 n=$2
    shift 2
    result=$(timeout -s KILL $((timeout + 30)) "$client" startup "$n" "$timeout" "$xvfb_pid" -- \
        "$@" 2>>"$work/$wm.startup.log")
    # The next manager starts on an empty root.
    i=0
    while ! "$client" free && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    case $result in
    "" | timeout*) echo "nostart" ;;
    *) echo "$result" ;;
    esac
}

for n in $startup_counts; do
    r=0
    while [ $r -lt "$repeat" ]; do
        for wm in $present; do
            [ -e "$results/start.$wm.$n.failed" ] && continue
            set -- $(startup_run "$wm" "$n")
            if [ "$1" = nostart ]; then
                : > "$results/start.$wm.$n.failed"
                continue
            fi
            echo "$*" >> "$results/start.$wm.$n"
        done
        r=$((r + 1))
    done
done

column() { # the words of field $2 of every run of case $1
    awk -v f="$2" '{ print $f }' "$1"
}

[ -n "$counts" ] && echo "| Window manager | Version | N | Managed (ms) | Per window (µs) | Gone after destroy (ms) | WM CPU (s) | WM peak RSS (MiB) | X server CPU (s) |"
[ -n "$counts" ] && echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
for wm in $present; do
    ver=$(version "$wm")
    for n in $counts; do
        f="$results/$wm.$n"
        if [ -e "$f.failed" ] || [ ! -s "$f" ]; then
            echo "| $wm | $ver | $n | did not start | | | | | |"
            continue
        fi
        m=$(median $(column "$f" 1))
        d=$(median $(column "$f" 2))
        per=$(awk -v m="$m" -v n="$n" 'BEGIN { if (m == "timeout") print "-"; else printf "%.0f", m * 1000 / n }')
        echo "| $wm | $ver | $n | $m | $per | $d | $(median $(column "$f" 3)) | $(median $(column "$f" 4)) | $(median $(column "$f" 5)) |"
    done
done

[ -z "$startup_counts" ] && exit 0
[ -n "$counts" ] && echo
echo "| Window manager | Version | N mapped before | Start to all managed (ms) | WM CPU (s) | WM peak RSS (MiB) | X server CPU (s) |"
echo "|---|---|---:|---:|---:|---:|---:|"
for wm in $present; do
    ver=$(version "$wm")
    for n in $startup_counts; do
        f="$results/start.$wm.$n"
        if [ -e "$f.failed" ] || [ ! -s "$f" ]; then
            echo "| $wm | $ver | $n | timeout | | | |"
            continue
        fi
        echo "| $wm | $ver | $n | $(median $(column "$f" 1)) | $(median $(column "$f" 2)) | $(median $(column "$f" 3)) | $(median $(column "$f" 4)) |"
    done
done
