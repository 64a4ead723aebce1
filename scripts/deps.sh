# Sourced by the project's scripts: makes sure the Debian packages that the
# build needs are installed.  Installs the missing ones with apt-get when
# running as root; otherwise prints the exact apt-get line and fails.
#
#   kelvo_require_packages <package>...

kelvo_require_packages() {
    local missing=() package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        case "$status" in
            *" installed") ;;
            *) missing+=("$package") ;;
        esac
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ]; then
        echo "These Debian packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing missing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends "${missing[@]}"; then
        apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# The packages every build needs: the tool chain and libraries (libzim for
# the ZIM file); Qt's own texts in Russian, which the window loads; dpkg-dev and file, with which
# cpack's Debian package computes its dependencies; what the window tests on
# a real desktop start (a private X server, a window manager, a notification
# area and the X tools they drive it with); and the fonts a desktop usually
# has.
KELVO_BUILD_PACKAGES=(cmake g++ pkg-config qt6-base-dev qt6-svg-dev libcurl4-openssl-dev libcpp-httplib-dev
                      libstemmer-dev libzim-dev libgtest-dev libbenchmark-dev qt6-translations-l10n fonts-dejavu-core
                      fonts-dejavu-extra dpkg-dev file xvfb openbox trayer xdotool x11-utils)

# What the test command checks the sources with (scripts/format-check.sh,
# scripts/tidy-check.sh), the browser the tests open the saved copy in, and
# the ZIM format's own tools that the tests read the ZIM file with
# (zimcheck, zimdump; kiwix-search, kiwix-serve).
KELVO_CHECK_PACKAGES=(clang-format clang-tidy chromium zim-tools kiwix-tools)

# What scripts/package-check.sh needs besides to check the packages (lintian)
# and the installed files (locales: the Russian manual page is read under a
# Russian locale; zim-tools: zimcheck reads the installed program's ZIM file).
KELVO_PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream man-db locales zim-tools)

# Configures and builds into the given folder with all cores.
#   kelvo_build <build folder> [cmake options...]
kelvo_build() {
    local build=$1
    shift
    cmake -S "$KELVO_ROOT" -B "$build" "$@" &&
        cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
}

# Serves the demo site program on a free port of 127.0.0.1 until the script
# exits, and sets KELVO_DEMO_SITE_URL to its base address (its first line of
# output).
#   kelvo_start_demo_site <kelvo-demo-site program>
kelvo_start_demo_site() {
    KELVO_DEMO_SITE_OUTPUT=$(mktemp)
    "$1" --port 0 >"$KELVO_DEMO_SITE_OUTPUT" &
    KELVO_DEMO_SITE_PID=$!
    trap kelvo_stop_demo_site EXIT

    KELVO_DEMO_SITE_URL=
    local attempt
    for attempt in $(seq 100); do
        KELVO_DEMO_SITE_URL=$(head -n 1 "$KELVO_DEMO_SITE_OUTPUT")
        [ -n "$KELVO_DEMO_SITE_URL" ] && return 0
        if ! kill -0 "$KELVO_DEMO_SITE_PID" 2>/dev/null; then
            echo "The demo site did not start." >&2
            return 1
        fi
        sleep 0.1
    done
    echo "The demo site gave no address." >&2
    return 1
}

kelvo_stop_demo_site() {
    kill "$KELVO_DEMO_SITE_PID" 2>/dev/null || true
    wait "$KELVO_DEMO_SITE_PID" 2>/dev/null || true
    rm -f "$KELVO_DEMO_SITE_OUTPUT"
}
