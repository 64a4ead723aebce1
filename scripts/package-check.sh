#!/usr/bin/env bash
# Builds the Debian package of kelvo32 from a build folder and checks what it
# holds.  Where it runs as root on Debian it then installs the package into
# this machine, validates the installed menu entry, metainfo and manual page,
# starts the installed menu entry's command under Xvfb and waits for the
# window, runs the installed command line, and removes the package again,
# also when a step fails.  The installed program runs with HOME and the XDG
# folders in a temporary folder, so the user's settings stay untouched.
#
#   scripts/package-check.sh <build folder>
#   KELVO_PACKAGE_CHECK_CLI=0 scripts/package-check.sh <build folder>
#       leaves out the command-line steps (--version and a copy of the demo
#       site by the installed program)
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KELVO_ROOT/scripts/deps.sh"

build=$(cd "${1:?usage: package-check.sh <build folder>}" && pwd)
check_cli=${KELVO_PACKAGE_CHECK_CLI:-1}
app_id=example.kelvo.kelvo32
caption="Kelvo offline v0.01"

say() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

# The package.
packages=$build/package
rm -rf "$packages"
(cd "$build" && cpack -G DEB -B "$packages" >"$build/package.log" 2>&1) || { cat "$build/package.log" >&2; fail "cpack"; }
debs=("$packages"/kelvo32_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack made no kelvo32_*.deb in $packages"
say "built $(basename "$deb")"
say "Depends: $(dpkg-deb -f "$deb" Depends)"

# Exactly these files, and so neither the demo site nor a test.
expected="./usr/bin/kelvo32
./usr/share/applications/$app_id.desktop
./usr/share/icons/hicolor/128x128/apps/kelvo32.png
./usr/share/icons/hicolor/16x16/apps/kelvo32.png
./usr/share/icons/hicolor/256x256/apps/kelvo32.png
./usr/share/icons/hicolor/32x32/apps/kelvo32.png
./usr/share/icons/hicolor/48x48/apps/kelvo32.png
./usr/share/icons/hicolor/64x64/apps/kelvo32.png
./usr/share/icons/hicolor/scalable/apps/kelvo32.svg
./usr/share/man/man1/kelvo32.1.gz
./usr/share/metainfo/$app_id.metainfo.xml"
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [ "$contents" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$contents") >&2 || true
    fail "the package holds other files than expected (< expected, > in the package)"
fi
case "$(dpkg-deb -f "$deb" Depends)" in
    *libqt6widgets6*libstdc++6*) ;;
    *) fail "the computed Depends line lacks the Qt Widgets or C++ library" ;;
esac
case "$(dpkg-deb -f "$deb" Depends)" in
    *qt6-translations-l10n*) ;;
    *) fail "the Depends line lacks Qt's translations" ;;
esac

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    say "not root on Debian: the package is not installed here"
    exit 0
fi
kelvo_require_packages "${KELVO_PACKAGE_CHECK_PACKAGES[@]}"

# One package check at a time on this machine; a kelvo32 installed by
# someone else is left alone.
mkdir -p /run/lock
exec 9>/run/lock/kelvo32-package-check.lock
flock -w 600 9 || fail "another package check holds /run/lock/kelvo32-package-check.lock"
if dpkg-query -W -f='${Status}' kelvo32 2>/dev/null | grep -q " installed"; then
    say "kelvo32 is already installed on this machine: it is left alone, the installed checks are skipped"
    exit 0
fi

scratch=$(mktemp -d)
program_pid= xvfb_pid=
cleanup() {
    local status=$?
    set +e
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "${KELVO_DEMO_SITE_PID:-}" ] && kelvo_stop_demo_site
    if dpkg-query -W -f='${Status}' kelvo32 2>/dev/null | grep -q " installed"; then
        if DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 kelvo32 \
            >"$scratch/remove.log" 2>&1; then
            say "removed kelvo32"
        else
            cat "$scratch/remove.log" >&2
            echo "package-check: FAILED: the package could not be removed" >&2
            status=1
        fi
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "apt-get install $deb"; }
say "installed kelvo32 $(dpkg-query -W -f='${Version}' kelvo32)"

# The installed program finds every library it links.
ldd /usr/bin/kelvo32 | grep -q "not found" && { ldd /usr/bin/kelvo32 >&2; fail "a library of /usr/bin/kelvo32 is missing"; }

desktop_file=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop_file" || fail "desktop-file-validate $desktop_file"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate"; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l /usr/share/man/man1/kelvo32.1.gz 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings" >&2; fail "the manual page has warnings"; }
say "desktop entry, metainfo and manual page are valid"

# The installed program sees only the scratch folder's settings and data.
run_installed() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KELVO_SITE_URL \
        HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data"
mkdir -m 700 "$scratch/runtime"

# The menu entry's command opens the window on an X server of its own.
exec_line=$(sed -n 's/^Exec=//p' "$desktop_file")
read -r -a exec_words <<<"$exec_line"
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
display=
for _ in $(seq 100); do
    display=$(head -n 1 "$scratch/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$display" ]; then
    say "no X server could start here: the window is not checked"
else
    run_installed DISPLAY=":$display" "${exec_words[@]}" >"$scratch/window.log" 2>&1 &
    program_pid=$!
    shown=0
    for _ in $(seq 150); do
        if xwininfo -display ":$display" -root -tree 2>/dev/null | grep -qF "\"$caption\""; then
            shown=1
            break
        fi
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ "$shown" -eq 1 ] || { cat "$scratch/window.log" >&2; fail "the menu entry's command ($exec_line) showed no window \"$caption\""; }
    say "the menu entry's command ($exec_line) opens the window \"$caption\""
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
fi

if [ "$check_cli" != 1 ]; then
    say "KELVO_PACKAGE_CHECK_CLI=$check_cli: the installed command line is not checked"
    exit 0
fi

version=$(run_installed /usr/bin/kelvo32 --version) || fail "kelvo32 --version"
grep -qF "$(dpkg-query -W -f='${Version}' kelvo32)" <<<"$version" || fail "kelvo32 --version printed \"$version\""
say "kelvo32 --version: $version"

# The manual page names every option that the program's help names.
manual=$(zcat /usr/share/man/man1/kelvo32.1.gz | sed 's/\\-/-/g')
for option in $(run_installed /usr/bin/kelvo32 --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qE -- "$option([^a-z-]|$)" <<<"$manual" || fail "kelvo32 --help names $option, the manual page does not"
done

# One copy from the demo site, without a display.
# Starting the demo site sets its own exit trap; the cleanup above takes
# it back and stops the site too.
site_started=0
kelvo_start_demo_site "$build/demo/kelvo-demo-site" && site_started=1
trap cleanup EXIT
[ "$site_started" -eq 1 ] || fail "the demo site did not start"
copy=$scratch/copy
mkdir -p "$copy"
run_installed /usr/bin/kelvo32 --site "$KELVO_DEMO_SITE_URL" --from 1 --to 20 --dir "$copy" \
    --sections creo,news,skazki,polemika,sport,ask,politsru,books,movie,fzr --pictures gif,jpg,png --quiet ||
    fail "the installed command line's copy of the demo site exited with $?"
pages=$(find "$copy" -name '*.html' | wc -l)
[ "$pages" -gt 0 ] || fail "the installed command line saved no page"
[ -f "$copy/images/main.css" ] || fail "the installed command line wrote no images/main.css"
[ -f "$scratch/data/kelvo32/ImageCache.log" ] || fail "ImageCache.log is not in the data folder"
[ ! -e /usr/bin/ImageCache.log ] || fail "the installed program wrote /usr/bin/ImageCache.log"
[ ! -e "$scratch/config/kelvo32.ini" ] || fail "the command line wrote the settings"
say "the installed command line copied $pages pages of the demo site; ImageCache.log went to the data folder"
