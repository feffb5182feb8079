# Shared by the scripts: configure and build one build folder with Ninja.
# Usage: qz_build DIR [cmake options...] ; the variable QZ_TARGETS limits what is built.
QZ_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QZ_JOBS="${QZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"

qz_build() {
    local dir="$1"; shift
    local launcher=()
    # One compiler cache for every build folder and every clone: paths under the checkout are
    # hashed relative to it and the working folder is left out, so a fresh clone elsewhere reuses
    # what an earlier build of the same sources compiled with the same flags.
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$QZ_ROOT" CCACHE_NOHASHDIR=1
        export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
    fi
    cmake -S "$QZ_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
    if [ -n "${QZ_TARGETS:-}" ]; then
        # shellcheck disable=SC2086
        cmake --build "$dir" -j "$QZ_JOBS" --target $QZ_TARGETS
    else
        cmake --build "$dir" -j "$QZ_JOBS"
    fi
}
