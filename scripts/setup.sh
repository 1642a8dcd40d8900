# Installs the Debian/Ubuntu packages the build (and, with "test", the tests) need,
# through apt-get, with sudo when not root; does nothing when all are there.
quorvel_setup() {
    local packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-mixer-dev libgl1-mesa-dev libglu1-mesa-dev
                    libgl1-mesa-dri libx11-dev xfonts-base pcf2bdf)
    if [ "${1:-}" = test ]; then
        packages+=(xvfb xauth xdotool x11-apps x11-utils imagemagick googletest libgtest-dev libgmock-dev
                   libbenchmark-dev g++-mingw-w64-x86-64-posix wine wine64 clang-14 libclang-rt-14-dev strace
                   librsvg2-bin icoutils x11-xkb-utils locales procps
                   desktop-file-utils libxml2-utils iproute2 nftables vde-switch vde-wirefilter)
    fi
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
