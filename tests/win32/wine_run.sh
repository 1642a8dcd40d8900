#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine in its build folder's own prefix
# (<build>/wineprefix unless WINEPREFIX says otherwise, made on first use), with
# Wine's own messages off:
#   wine_run.sh program.exe [arguments...]
#   wine_run.sh --prepare <build>      only makes the prefix
# CTest uses it as the cross-compiling emulator. Export DISPLAY first when the
# program opens windows: Wine's server keeps the display it was started with.
# QUORVEL_WINE_SOUND chooses the sound device Wine finds: "null" (the default), one
# that plays into nothing; "none", no device; "system", whatever ALSA has here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The build folder: given, or the one the program is in.
find_build() {
    local dir
    dir=$(cd "$(dirname "$1")" && pwd)
    while [ ! -f "$dir/CMakeCache.txt" ] && [ "$dir" != / ]; do
        dir=$(dirname "$dir")
    done
    [ "$dir" = / ] && { echo "wine_run.sh: $1 is not inside a build folder: set WINEPREFIX" >&2; exit 2; }
    echo "$dir"
}
if [ "$1" = --prepare ]; then
    program=""
    if [ -z "${WINEPREFIX:-}" ]; then
        build=$(cd "$2" && pwd) || exit 2
        export WINEPREFIX="$build/wineprefix"
    fi
else
    program=$1
    shift
    if [ -z "${WINEPREFIX:-}" ]; then
        build=$(find_build "$program") || exit 2
        export WINEPREFIX="$build/wineprefix"
    fi
fi

export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers on the first start.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Tests start in parallel: one of them makes the prefix, the others wait.
(
    flock 9
    if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
        wineboot --init > /dev/null 2>&1
        # Unmanaged windows: with no window manager, closing a managed one stalls for seconds.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f > /dev/null 2>&1
        # The server that made the prefix goes, so that the next one starts with our DISPLAY.
        wineserver --wait
        touch "$WINEPREFIX/.quorvel-ready"
    fi
) 9> "$WINEPREFIX.lock"

[ -n "$program" ] || exit 0
case "${QUORVEL_WINE_SOUND:-null}" in
    null) export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$here/null-sound.conf" ;;
    none) export ALSA_CONFIG_PATH="$here/no-sound.conf" ;;
    system) ;;
    *) echo "wine_run.sh: QUORVEL_WINE_SOUND is null, none or system" >&2; exit 2 ;;
esac
exec wine "$program" "$@"
