#!/bin/sh
# What the installed applications' menu costs each time it is opened:
# corvane-desktop-menu over a data folder of N desktop entries, whole
# process, beside the menu generators of the peer window managers that are
# installed (icewm-menu-fdo, fvwm-menu-desktop) over the same folder, in one
# run. Each figure is the median of REPEAT runs in milliseconds.
#
#   bench/desktop-menu.sh [-b BUILD] [-n N] [-r REPEAT]
#
# BUILD is a Release build tree (default build/rel) holding
# menus/corvane-desktop-menu; N defaults to 500, REPEAT to 21.
set -u

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build/rel"
count=500
repeat=21

while getopts b:n:r: opt; do
    case $opt in
    b) build=$(cd "$OPTARG" && pwd) ;;
    n) count=$OPTARG ;;
    r) repeat=$OPTARG ;;
    *) sed -n '8p' "$0" >&2; exit 2 ;;
    esac
done

tool="$build/menus/corvane-desktop-menu"
if [ ! -x "$tool" ]; then
    echo "desktop-menu: no $tool (build the tree first)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/applications" "$work/none"
categories="Utility Graphics Network Office Development AudioVideo System Settings Game Education"
i=0
while [ "$i" -lt "$count" ]; do
    set -- $categories
    shift $((i % 10))
    cat >"$work/data/applications/app$i.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Application $i
Name[de]=Anwendung $i
GenericName=A program of the benchmark
Comment=A comment as long as the ones real entries carry, for the reader
Exec=sh -c "echo $i" %U
Icon=app$i
Terminal=false
Categories=$1;GTK;
MimeType=text/plain;image/png;
ENTRY
    i=$((i + 1))
done

# median_ms COMMAND...: the median wall time of REPEAT runs, in ms.
median_ms() {
    r=0
    : >"$work/times"
    while [ "$r" -lt "$repeat" ]; do
        start=$(date +%s%N)
        XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/none" HOME="$work" "$@" \
            >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) >>"$work/times"
        r=$((r + 1))
    done
    sort -n "$work/times" | awk '{ t[NR] = $1 } END { printf "%.1f", t[int((NR + 1) / 2)] / 1000 }'
}

echo "| generator, $count entries | median ms ($repeat runs) |"
echo "|---|---|"
echo "| corvane-desktop-menu | $(median_ms "$tool") |"
if command -v icewm-menu-fdo >/dev/null 2>&1; then
    echo "| icewm-menu-fdo | $(median_ms icewm-menu-fdo) |"
fi
if command -v fvwm-menu-desktop >/dev/null 2>&1; then
    echo "| fvwm-menu-desktop | $(median_ms fvwm-menu-desktop) |"
fi
