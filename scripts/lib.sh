#!/usr/bin/env bash
# Shared set-up for scripts/test, scripts/run and scripts/bench: packages, the
# sources of the libraries that have no Windows binaries, a private Wine prefix
# and the build. Every step checks first and redoes nothing that is in place.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS=${SARVOCK_DEPS_DIR:-$ROOT/.deps}
# Cache hits across clones and worktrees of the project.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export WINEPREFIX=${SARVOCK_WINEPREFIX:-$ROOT/.wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-winedbg.exe=d;mscoree=d;mshtml=d}
export WINEARCH=win64

say() { printf '==> %s\n' "$*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

PACKAGES=(clang-19 lld-19 clang-tidy-19 clang-format-19 g++-mingw-w64-x86-64-posix wine wine64
          cmake ninja-build ccache libboost-dev libflatbuffers-dev flatbuffers-compiler googletest
          dpkg-dev osslsigncode openssl)

ensure_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then return; fi
    say "installing packages: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# JsonCpp, TinyXML and Google Benchmark are packaged for Linux only; their
# Debian sources (with Debian's patches) are built for Windows with the project.
SOURCES=(libjsoncpp tinyxml benchmark)

ensure_sources() {
    mkdir -p "$DEPS"
    local need=()
    for s in "${SOURCES[@]}"; do
        [ -f "$DEPS/$s.ok" ] || need+=("$s")
    done
    if [ ${#need[@]} -eq 0 ]; then return; fi
    say "fetching library sources: ${need[*]}"
    local apt="$DEPS/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
        sort -u | sed 's/^/deb-src /' > "$apt/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
                -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
    apt-get "${opts[@]}" update -qq >/dev/null
    for s in "${need[@]}"; do
        rm -rf "$DEPS/$s" && mkdir -p "$DEPS/$s"
        (cd "$DEPS/$s" && apt-get "${opts[@]}" source -qq "$s" >/dev/null 2>&1)
        local dir
        dir=$(find "$DEPS/$s" -mindepth 1 -maxdepth 1 -type d | head -n1)
        ln -sfn "$dir" "$DEPS/$s.src"
        touch "$DEPS/$s.ok"
    done
}

ensure_prefix() {
    if [ -f "$WINEPREFIX/.sarvock-ready" ]; then return; fi
    say "creating the project's Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    wine winecfg -v win10 >/dev/null 2>&1 || true
    wineserver -w
    touch "$WINEPREFIX/.sarvock-ready"
}

configure_and_build() {
    local preset=$1
    say "building preset $preset"
    # Configured every time: folders are added when they exist, which no
    # file that CMake watches would tell it.
    cmake --preset "$preset" -S "$ROOT" -DSARVOCK_DEPS_DIR="$DEPS" >/dev/null
    cmake --build --preset "$preset" -- -k 0
}

setup_all() {
    ensure_packages
    ensure_sources
    ensure_prefix
}

# Starts the prefix's server and its background services detached from our
# output, so that a test runner waiting on a pipe is not held by them.
start_wine() {
    wineserver -p >/dev/null 2>&1 </dev/null || true
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
}

stop_wine() {
    wineserver -k 2>/dev/null || true
}
