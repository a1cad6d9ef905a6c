#!/usr/bin/env bash
# Builds the project twice and runs every test in both builds: optimised with
# GCC (Release) under the distribution's hardening flags, and with clang under
# AddressSanitizer + UndefinedBehaviorSanitizer. Warnings are errors in both.
# Then checks the man pages, formatting and clang-tidy, runs the engine's fuzz
# target for a short while, builds the Debian package, runs lintian on it and
# installs and removes it (as root, or with sudo), and the Windows build under
# Wine. Ends with one line that sums every check.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
passed=0
failed=0
skipped=0
failures=()

pass() { passed=$((passed + $1)); }
fail() { failed=$((failed + 1)); failures+=("$1"); echo "FAILED: $1" >&2; }
skip() { skipped=$((skipped + 1)); echo "SKIPPED: $1"; }

# Runs the tests of one build and adds ctest's counts to the totals.
run_tests() {
    local dir=$1 log
    log="$dir/ctest.log"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) | tee "$log"
    local total bad skip
    total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -1)
    bad=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' "$log" | tail -1)
    skip=$(grep -c '(Skipped)$' "$log")
    if [ -z "$total" ]; then
        fail "ctest in $dir"
        return
    fi
    passed=$((passed + total - bad - skip))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
    [ "$bad" -eq 0 ] || failures+=("$bad tests in $dir")
}

run_build() {
    local dir=$1; shift
    echo "== Building in $dir/"
    if cmake -S . -B "$dir" -DMK_WERROR=ON -DMK_FAULT_INJECTION=ON "$@" >/dev/null &&
        cmake --build "$dir" -j "$jobs"; then
        run_tests "$dir"
    else
        fail "build in $dir"
    fi
}

# The flags a Debian package build uses (hardening, _FORTIFY_SOURCE).
cxxflags="" ldflags=""
if command -v dpkg-buildflags >/dev/null; then
    cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
fi

run_build build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMK_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

echo "== Man pages"
if scripts/check-man.sh build/man/*.1; then pass 1; else fail "man pages"; fi

echo "== Format and clang-tidy"
if scripts/lint.sh build-asan; then pass 1; else fail "format or clang-tidy"; fi

if [ -x scripts/fuzz.sh ]; then
    echo "== Fuzzing the keyed-file engine"
    if scripts/fuzz.sh; then pass 1; else fail "fuzz"; fi
fi

# The Windows build under Wine: the test programs of every layer and the
# dialogs end to end. MK_WINDOWS_TESTS=0 leaves it out; it is skipped when the
# cross toolchain, Wine or Xvfb cannot be installed.
echo "== Windows build under Wine"
if [ "${MK_WINDOWS_TESTS:-1}" = 0 ]; then
    skip "Windows tests (MK_WINDOWS_TESTS=0)"
else
    windows_start=$(date +%s)
    MK_LINUX_BUILD=build scripts/test-windows.sh
    status=$?
    echo "Windows part: $(($(date +%s) - windows_start)) s"
    case $status in
        0) pass 1 ;;
        77) skip "Windows tests (the cross toolchain, Wine or Xvfb cannot be installed)" ;;
        *) fail "Windows tests" ;;
    esac
fi

# Without root or sudo the package is checked (lintian, its contents) but
# not installed.
echo "== Debian package"
if scripts/check-package.sh build-pkg; then
    pass 1
else
    fail "package check"
fi

echo
for f in "${failures[@]}"; do echo "failed: $f"; done
summary="$passed passed, $failed failed"
[ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
echo "$summary"
[ "$failed" -eq 0 ]
