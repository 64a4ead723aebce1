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

# The packages every build needs.
KELVO_BUILD_PACKAGES=(cmake g++ pkg-config qt6-base-dev libcurl4-openssl-dev libcpp-httplib-dev
                      libgtest-dev libbenchmark-dev fonts-dejavu-core)

# Configures and builds into the given folder with all cores.
#   kelvo_build <build folder> [cmake options...]
kelvo_build() {
    local build=$1
    shift
    cmake -S "$KELVO_ROOT" -B "$build" "$@" &&
        cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)"
}
