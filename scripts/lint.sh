#!/usr/bin/env bash
# Lint. Every finding is an error (exit status non-zero).
#   scripts/lint.sh          every C++ file of ours formatted as .clang-format says (clang-format
#                            14), then clang-tidy 14 with .clang-tidy over the sources the Linux
#                            build compiles (BUILD_DIR, default build/ci) and our headers they
#                            include
#   scripts/lint.sh windows  clang-tidy over the sources only the mingw-w64 build compiles
#                            (src/platform/windows/ and the Windows test programs), with that
#                            build's database (WINDOWS_BUILD_DIR, default build/windows-ci) and
#                            the cross compiler's C++ library
# A build only has to be configured: its compile_commands.json is all lint reads. JOBS: how many
# clang-tidy processes run at once. bench/ and fuzz/ are formatted but not tidied unless the build
# was configured with them.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build/ci}
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-build/windows-ci}
JOBS=${JOBS:-$(nproc)}
MODE=${1:-linux}
for tool in clang-format-14 clang-tidy-14; do
    if ! command -v "$tool" >/dev/null; then
        echo "lint: $tool is missing; scripts/setup.sh installs it" >&2
        exit 1
    fi
done

# The source files a compile database names, each once (a few are compiled into several
# targets); only ours: not the build's generated files, third_party/ or the libraries' sources.
sources_of() {
    local db=$1/compile_commands.json
    if [ ! -f "$db" ]; then
        echo "lint: $db is missing; configure that build first" >&2
        return 1
    fi
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" |
        awk -v root="$ROOT/" 'index($0, root) == 1 &&
            substr($0, length(root) + 1) ~ /^(src|tests|tools|bench|fuzz)\/.*\.cpp$/' | sort -u
}

# Findings in our headers count too; the libraries' headers and third_party/ are not ours.
root_regex=$(printf '%s' "$ROOT" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
export LINT_HEADER_FILTER="^$root_regex/(src|tests|tools|bench|fuzz)/"

# One file with the database in LINT_DB and the extra compiler arguments in LINT_ARGS (one per
# line); its output only when clang-tidy found something, so parallel runs do not interleave.
tidy_one() {
    local out args=()
    mapfile -t args <<<"$LINT_ARGS"
    if ! out=$(clang-tidy-14 -p "$LINT_DB" --quiet --warnings-as-errors='*' \
        --header-filter="$LINT_HEADER_FILTER" "${args[@]/#/--extra-arg=}" "$1" 2>&1); then
        printf '%s\n' "$out"
        return 1
    fi
}
export -f tidy_one

# tidy DB ARGS FILE...: every file, JOBS at a time.
tidy() {
    export LINT_DB=$1 LINT_ARGS=$2
    shift 2
    if [ $# -eq 0 ]; then
        echo "lint: $LINT_DB's database names none of our sources" >&2
        return 1
    fi
    echo "lint: clang-tidy, $# files, $JOBS at a time"
    if ! printf '%s\0' "$@" | xargs -0 -n 1 -P "$JOBS" bash -c 'tidy_one "$1"' _; then
        echo "lint: clang-tidy found problems (above)" >&2
        return 1
    fi
}

# Asio 1.22 turns on C++20 coroutines for clang only through these two macros (GCC needs none).
# The databases hold GCC's flags, and clang does not know -Wno-restrict.
CLANG_ARGS="-DASIO_HAS_CO_AWAIT=1
-DASIO_HAS_STD_COROUTINE=1
-Wno-unknown-warning-option"

case $MODE in
linux)
    echo "lint: clang-format"
    if ! find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
        -print0 | xargs -0 clang-format-14 --dry-run --Werror; then
        echo "lint: not formatted (above); clang-format-14 -i the files named" >&2
        exit 1
    fi
    mapfile -t files < <(sources_of "$BUILD_DIR")
    tidy "$BUILD_DIR" "$CLANG_ARGS" "${files[@]}"
    ;;
windows)
    # What the Linux pass has already seen is left out.
    mapfile -t files < <(comm -13 <(sources_of "$BUILD_DIR") <(sources_of "$WINDOWS_BUILD_DIR"))
    # clang finds the mingw-w64 headers by itself but not GCC's C++ library for it, whose
    # directory is named "12-posix" rather than a version; it gets the cross compiler's own list.
    cxx=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p;T;q' \
        "$WINDOWS_BUILD_DIR/compile_commands.json")
    cxx_dirs=$("$cxx" -xc++ -E -v - </dev/null 2>&1 |
        sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list\./p' |
        sed -n 's|^ \(.*/c++.*\)$|-isystem\1|p')
    tidy "$WINDOWS_BUILD_DIR" "--target=x86_64-w64-mingw32
-nostdinc++
$cxx_dirs
$CLANG_ARGS" "${files[@]}"
    ;;
*)
    echo "usage: $0 [linux|windows]" >&2
    exit 2
    ;;
esac
echo "lint: clean"
