#!/usr/bin/env bash
# Builds the two Debian packages from a build folder with the window and
# checks them:
#   kelvo32      the window program, its menu entry, icons, metainfo;
#   kelvo32-cli  the program without a window, which needs no desktop.
# Both: exactly the expected files, lintian without errors or warnings, the
# copyright and changelog, the manual pages in Russian and English; the icon
# theme's pictures (drawn, crisp, the window icon's mark: the icon test of
# the build run over the package's files); kelvo32-cli depends, also through
# its dependencies, on no Qt Gui, Qt Widgets or X library.
#
# Where it runs as root on Debian it then installs kelvo32-cli alone, checks
# its manual pages under a Russian and an English locale and that it links
# no display library, makes a copy of 20 numbers of the demo site with it;
# installs kelvo32 beside it, validates the menu entry and the metainfo,
# starts the menu entry's command under Xvfb and waits for the window; and
# removes both packages again, also when a step fails.  The installed
# programs run with HOME and the XDG folders in a temporary folder, so the
# user's settings stay untouched.
#
#   scripts/package-check.sh <build folder>
#   KELVO_PACKAGE_CHECK_CLI=0 scripts/package-check.sh <build folder>
#       leaves out the runs of the installed command lines (--version,
#       --help against the manual pages and the copy of the demo site)
set -euo pipefail

KELVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KELVO_ROOT/scripts/deps.sh"

build=$(cd "${1:?usage: package-check.sh <build folder>}" && pwd)
check_cli=${KELVO_PACKAGE_CHECK_CLI:-1}
app_id=example.kelvo.kelvo32
caption="Kelvo offline v0.01"
packages_checked=(kelvo32-cli kelvo32)

say() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

kelvo_require_packages "${KELVO_PACKAGE_CHECK_PACKAGES[@]}"

scratch=$(mktemp -d)
program_pid= xvfb_pid= installed_here=()
is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q " installed"; }
cleanup() {
    local status=$?
    set +e
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "${KELVO_DEMO_SITE_PID:-}" ] && kelvo_stop_demo_site
    local remove=() package
    for package in "${installed_here[@]}"; do
        is_installed "$package" && remove+=("$package")
    done
    if [ ${#remove[@]} -gt 0 ]; then
        if DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${remove[@]}" \
            >"$scratch/remove.log" 2>&1; then
            say "removed ${remove[*]}"
        else
            cat "$scratch/remove.log" >&2
            echo "package-check: FAILED: ${remove[*]} could not be removed" >&2
            status=1
        fi
    fi
    rm -rf "$scratch"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The packages.
packages=$build/package
rm -rf "$packages"
(cd "$build" && cpack -G DEB -B "$packages" >"$build/package.log" 2>&1) || { cat "$build/package.log" >&2; fail "cpack"; }
declare -A deb
for package in "${packages_checked[@]}"; do
    files=("$packages/${package}"_*.deb)
    [ -f "${files[0]}" ] || fail "cpack made no ${package}_*.deb in $packages"
    deb[$package]=${files[0]}
    say "built $(basename "${deb[$package]}"); Depends: $(dpkg-deb -f "${deb[$package]}" Depends)"
done

# Exactly these files, and so neither the demo site nor a test.
documents() { printf './usr/share/doc/%s/changelog.gz\n./usr/share/doc/%s/copyright\n' "$1" "$1"; }
manuals() { printf './usr/share/man/man1/%s.1.gz\n./usr/share/man/ru/man1/%s.1.gz\n' "$1" "$1"; }
declare -A expected
expected[kelvo32-cli]="./usr/bin/kelvo32-cli
$(documents kelvo32-cli)
$(manuals kelvo32-cli)"
expected[kelvo32]="./usr/bin/kelvo32
./usr/share/applications/$app_id.desktop
$(documents kelvo32)
./usr/share/icons/hicolor/128x128/apps/kelvo32.png
./usr/share/icons/hicolor/16x16/apps/kelvo32.png
./usr/share/icons/hicolor/256x256/apps/kelvo32.png
./usr/share/icons/hicolor/32x32/apps/kelvo32.png
./usr/share/icons/hicolor/48x48/apps/kelvo32.png
./usr/share/icons/hicolor/64x64/apps/kelvo32.png
./usr/share/icons/hicolor/scalable/apps/kelvo32.svg
$(manuals kelvo32)
./usr/share/metainfo/$app_id.metainfo.xml"
for package in "${packages_checked[@]}"; do
    contents=$(dpkg-deb --fsys-tarfile "${deb[$package]}" | tar -t | grep -v '/$' | LC_ALL=C sort)
    if [ "$contents" != "$(LC_ALL=C sort <<<"${expected[$package]}")" ]; then
        diff <(LC_ALL=C sort <<<"${expected[$package]}") <(echo "$contents") >&2 || true
        fail "$package holds other files than expected (< expected, > in the package)"
    fi
    mkdir -p "$scratch/files/$package"
    dpkg-deb -x "${deb[$package]}" "$scratch/files/$package"
done

case "$(dpkg-deb -f "${deb[kelvo32]}" Depends)" in
    *libqt6widgets6*libstdc++6*) ;;
    *) fail "the computed Depends line of kelvo32 lacks the Qt Widgets or C++ library" ;;
esac
case "$(dpkg-deb -f "${deb[kelvo32]}" Depends)" in
    *qt6-translations-l10n*) ;;
    *) fail "the Depends line of kelvo32 lacks Qt's Russian texts (qt6-translations-l10n)" ;;
esac

# Both programs write ZIM files with libzim: dpkg-shlibdeps names it.
for package in kelvo32 kelvo32-cli; do
    case "$(dpkg-deb -f "${deb[$package]}" Depends)" in
        *libzim8*) ;;
        *) fail "the computed Depends line of $package lacks libzim (libzim8)" ;;
    esac
done

# kelvo32-cli needs no display: neither its Depends line nor anything that
# those packages depend on in turn names Qt Gui, Qt Widgets or an X library.
# libzim brings Xapian, ICU, zstd, lzma and uuid with it, none of which
# draws on a display: the closure is checked with them in it.
display_libraries='^(libqt6gui|libqt6widgets|libqt6opengl|libx11|libxcb|libxext|libxrender|libxi|libxkbcommon|libgl1|libegl|libwayland|libgtk|libx11-xcb)'
cli_depends=$(dpkg-deb -f "${deb[kelvo32-cli]}" Depends | tr ',|' '\n\n' | awk 'NF { print $1 }' | sort -u)
grep -qE "$display_libraries" <<<"$cli_depends" && fail "kelvo32-cli depends on $(grep -E "$display_libraries" <<<"$cli_depends" | xargs)"
# shellcheck disable=SC2086 # one package name per word
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $cli_depends 2>/dev/null | grep -oE 'Depends: [^ ]+' | awk '{ print $2 }' | tr -d '<>' | sort -u)
[ -n "$closure" ] || fail "apt-cache knows none of the dependencies of kelvo32-cli ($(xargs <<<"$cli_depends"))"
grep -qE "$display_libraries" <<<"$closure" &&
    fail "the dependencies of kelvo32-cli pull in $(grep -E "$display_libraries" <<<"$closure" | xargs)"
say "kelvo32-cli: neither its $(wc -l <<<"$cli_depends") dependencies nor the $(wc -l <<<"$closure") they pull in name a display library"

# lintian: no error and no warning; what it still says is shown.
lintian --display-info --pedantic --fail-on error,warning "${deb[@]}" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian"; }
grep -v "running with root privileges" "$scratch/lintian.log" | sed 's/^/package-check: lintian: /' || true
say "lintian: no error and no warning on ${packages_checked[*]}"

# The icon theme's pictures of the package, through the build's icon test.
icon_test=$build/tests/packaging/test_packaging_icons
[ -x "$icon_test" ] || fail "$icon_test is missing: the package check needs the build's tests"
KELVO_ICON_THEME_FOLDER="$scratch/files/kelvo32/usr/share/icons/hicolor" QT_QPA_PLATFORM=offscreen \
    "$icon_test" >"$scratch/icons.log" 2>&1 || { cat "$scratch/icons.log" >&2; fail "the package's icon theme pictures"; }
say "icons: the SVG is drawn, every PNG is rendered from it, the large ones are crisp and not the 16 x 16 picture enlarged"

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    say "not root on Debian: the packages are not installed here"
    exit 0
fi

# One package check at a time on this machine; a kelvo32 installed by
# someone else is left alone.
mkdir -p /run/lock
exec 9>/run/lock/kelvo32-package-check.lock
flock -w 600 9 || fail "another package check holds /run/lock/kelvo32-package-check.lock"
for package in "${packages_checked[@]}"; do
    if is_installed "$package"; then
        say "$package is already installed on this machine: it is left alone, the installed checks are skipped"
        exit 0
    fi
done

install_package() {
    installed_here+=("$1")
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 \
        "${deb[$1]}" >"$scratch/install-$1.log" 2>&1 || { cat "$scratch/install-$1.log" >&2; fail "apt-get install ${deb[$1]}"; }
    say "installed $1 $(dpkg-query -W -f='${Version}' "$1")"
    ldd "/usr/bin/$1" | grep -q "not found" && { ldd "/usr/bin/$1" >&2; fail "a library of /usr/bin/$1 is missing"; }
    return 0
}

# The installed programs see only the scratch folder's settings and data.
run_installed() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KELVO_SITE_URL \
        HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data"
mkdir -m 700 "$scratch/runtime"

# A Russian locale for man, where the machine has none: a private one.
russian=(LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8)
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    mkdir -p "$scratch/locale"
    localedef -i ru_RU -f UTF-8 "$scratch/locale/ru_RU.UTF-8" 2>"$scratch/localedef.log" ||
        { cat "$scratch/localedef.log" >&2; fail "localedef ru_RU.UTF-8"; }
    russian+=(LOCPATH="$scratch/locale")
fi

# man <program> shows the Russian page under a Russian locale and the
# English one otherwise; both without a warning of man, and both name every
# option of the program's --help and every exit status.
# A machine whose dpkg leaves out the manual pages (path-exclude, as slim
# container images have) installs none: man reads the package's files then.
dpkg_leaves_out() {
    local pattern
    while read -r pattern; do
        # shellcheck disable=SC2053 # the pattern is a glob
        [[ -n $pattern && $1 == $pattern ]] && return 0
    done < <(sed -n 's/^[[:space:]]*path-exclude[[:space:]]*=\{0,1\}[[:space:]]*//p' \
        /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null)
    return 1
}

check_manuals() {
    local program=$1 language page text heading
    local help='' root='' place=''
    [ "$check_cli" = 1 ] && help=$(run_installed "/usr/bin/$program" --help)
    if [ ! -e "/usr/share/man/man1/$program.1.gz" ] && dpkg_leaves_out "/usr/share/man/man1/$program.1.gz"; then
        root=$scratch/files/$program
        place=" (dpkg here leaves out /usr/share/man: the package's own files)"
    fi
    local man=(env)
    [ -n "$root" ] && man=(env MANPATH="$root/usr/share/man")
    for language in ru en; do
        if [ "$language" = ru ]; then
            page=$("${man[@]}" "${russian[@]}" man -w "$program")
            heading="ИМЯ"
            text=$("${man[@]}" "${russian[@]}" MANWIDTH=80 man -P cat "$program" 2>&1)
        else
            page=$("${man[@]}" LANG=C.UTF-8 man -w "$program")
            heading="NAME"
            text=$("${man[@]}" LANG=C.UTF-8 MANWIDTH=80 man -P cat "$program" 2>&1)
        fi
        local wanted=$root/usr/share/man/man1/$program.1.gz
        [ "$language" = ru ] && wanted=$root/usr/share/man/ru/man1/$program.1.gz
        [ "$page" = "$wanted" ] || fail "man $program ($language) shows $page, not $wanted"
        grep -q "^$heading\$" <<<"$text" || { echo "$text" | head -20 >&2; fail "man $program ($language) has no $heading"; }
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$warnings" >&2; fail "the manual page $page has warnings"; }
        if [ "$check_cli" = 1 ]; then
            local option status statuses
            for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
                grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" ||
                    fail "$program --help names $option, the $language manual page does not"
            done
            # The exit statuses: "Код выхода: 0 всё слито; 1 ошибка сети; ..."
            # in the help, one entry each in the page's section of them.
            statuses=$(awk '/^(EXIT STATUS|КОД ВЫХОДА)$/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside' <<<"$text")
            for status in $(sed -n '/^Код выхода:/,$p' <<<"$help" | grep -oE '(^|[:;]) ?[0-9]+ ' | grep -oE '[0-9]+'); do
                grep -qE "^ +$status +[^ ]" <<<"$statuses" ||
                    fail "$program --help names exit status $status, the $language manual page does not"
            done
        fi
    done
    say "man $program: Russian under ru_RU.UTF-8, English otherwise, both without warnings$place"
}

# kelvo32-cli alone: no display library, its manual pages, a copy of 20
# numbers of the demo site without a display.
install_package kelvo32-cli
is_installed kelvo32 && fail "installing kelvo32-cli installed kelvo32 too"
ldd /usr/bin/kelvo32-cli | grep -E 'libQt6(Gui|Widgets)|libX|libxcb|libGL' &&
    fail "/usr/bin/kelvo32-cli links a display library"
check_manuals kelvo32-cli

check_version() {
    local version
    version=$(run_installed "/usr/bin/$1" --version) || fail "$1 --version"
    [ "$version" = "$1 $(dpkg-query -W -f='${Version}' "$1")" ] || fail "$1 --version printed \"$version\""
    say "$1 --version: $version"
}

if [ "$check_cli" = 1 ]; then
    check_version kelvo32-cli
    # Starting the demo site sets its own exit trap; the cleanup above takes
    # it back and stops the site too.
    site_started=0
    kelvo_start_demo_site "$build/demo/kelvo-demo-site" && site_started=1
    trap cleanup EXIT
    [ "$site_started" -eq 1 ] || fail "the demo site did not start"
    copy=$scratch/copy
    mkdir -p "$copy"
    run_installed /usr/bin/kelvo32-cli --site "$KELVO_DEMO_SITE_URL" --from 1 --to 20 --dir "$copy" \
        --sections creo,news,skazki,polemika,sport,ask,politsru,books,movie,fzr --pictures gif,jpg,png --quiet ||
        fail "the copy of the demo site by kelvo32-cli exited with $?"
    pages=$(find "$copy" -name '*.html' ! -name index.html | wc -l)
    pictures=$(find "$copy/images" -type f ! -name main.css ! -name favicon.ico ! -name 'kelvo32*' | wc -l)
    [ "$pages" -gt 0 ] || fail "kelvo32-cli saved no page"
    [ -f "$copy/images/main.css" ] || fail "kelvo32-cli wrote no images/main.css"
    [ -f "$copy/index.html" ] || fail "kelvo32-cli wrote no index.html"
    [ -f "$scratch/data/kelvo32/ImageCache.log" ] || fail "ImageCache.log is not in the data folder"
    [ ! -e /usr/bin/ImageCache.log ] || fail "kelvo32-cli wrote /usr/bin/ImageCache.log"
    [ ! -e "$scratch/config/kelvo32.ini" ] || fail "kelvo32-cli wrote the settings"
    say "kelvo32-cli copied numbers 1 to 20 of the demo site: $pages pages, $pictures pictures; ImageCache.log went to the data folder"
    # That copy as a ZIM file, which zimcheck passes.
    run_installed /usr/bin/kelvo32-cli --zim "$scratch/copy.zim" --dir "$copy" --quiet ||
        fail "kelvo32-cli --zim exited with $?"
    zimcheck -A "$scratch/copy.zim" >"$scratch/zimcheck.log" 2>&1 ||
        { cat "$scratch/zimcheck.log" >&2; fail "zimcheck -A of the ZIM file of kelvo32-cli"; }
    say "kelvo32-cli --zim wrote the copy as $(du -k "$scratch/copy.zim" | cut -f1) KiB of ZIM, which zimcheck -A passes"
fi

# kelvo32 beside it: both installed, each with its own files.
install_package kelvo32
is_installed kelvo32-cli || fail "installing kelvo32 removed kelvo32-cli"
desktop_file=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop_file" || fail "desktop-file-validate $desktop_file"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "appstreamcli validate"; }
say "desktop entry and metainfo are valid"
check_manuals kelvo32
if [ "$check_cli" = 1 ]; then
    check_version kelvo32
    check_version kelvo32-cli
fi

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
    exit 0
fi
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
