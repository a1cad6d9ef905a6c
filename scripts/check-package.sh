#!/usr/bin/env bash
# Builds the Debian package as a release is built (scripts/build-package.sh:
# the distribution's flags, no tests, no fault injection) in BUILD_DIR, runs
# Debian's checker on it and fails on any error or warning, unpacks it into a
# scratch root and tries what it holds (the programs, the man pages, the
# completion), then, as root or with sudo, installs it, tries the installed
# programs and removes it, checking that nothing of it is left.
# Usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-package.sh BUILD_DIR}

deb=$(scripts/build-package.sh "$build")
echo "built $deb"
dpkg-deb --field "$deb" Depends | grep -q ncurses || {
    echo "the package does not depend on ncurses" >&2
    exit 1
}

# Debian's checker, its pedantic and informational tags included; errors
# and warnings fail. The package carries one override, shown as "O:":
# initial-upload-closes-no-bugs, a warning for packages uploaded to Debian,
# which this one is not (cmake/Install.cmake).
echo "== lintian --pedantic --info"
lintian --pedantic --info --show-overrides --tag-display-limit 0 "$deb" 2>&1 |
    grep -v '^running with root privileges' || echo "(no tags)"
if ! lintian --pedantic --info --fail-on error,warning "$deb" >/dev/null 2>&1; then
    echo "lintian failed or reports errors or warnings" >&2
    exit 1
fi

# What the package holds, tried without installing it.
scratch=$(mktemp -d)
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for f in usr/bin/mkldgdet usr/bin/m7data usr/share/man/man1/mkldgdet.1.gz \
    usr/share/man/man1/m7data.1.gz usr/share/doc/mkldgdet/copyright \
    usr/share/doc/mkldgdet/changelog.Debian.gz usr/share/doc/mkldgdet/csv-format.md \
    usr/share/bash-completion/completions/mkldgdet usr/share/bash-completion/completions/m7data; do
    test -f "$root/$f" || {
        echo "the package lacks /$f" >&2
        exit 1
    }
done
# The man pages render without a warning.
scripts/check-man.sh "$root"/usr/share/man/man1/*.1.gz
# Each completion script loads and registers its function.
for p in mkldgdet m7data; do
    bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" &&
             complete -p "$2" >/dev/null' _ "$root/usr/share/bash-completion/completions/$p" "$p"
done
"$root/usr/bin/mkldgdet" --version | head -n 1
"$root/usr/bin/m7data" --version | head -n 1
echo "package contents checked in a scratch root"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "not installed: installing the package needs root or sudo"
        exit 0
    fi
    sudo="sudo -n"
fi

# One package check at a time on this machine: the package's files are shared.
exec 9>/tmp/mkldgdet-package-check.lock
flock 9
trap '$sudo dpkg -P mkldgdet >/dev/null 2>&1 || true; cleanup' EXIT
# The package's files and folders, and those of them there before it.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$scratch/paths"
while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$scratch/paths" >"$scratch/before"
$sudo dpkg -i "$deb" >/dev/null
mkldgdet --version | head -n 1
m7data --version | head -n 1
man -w mkldgdet >/dev/null
man -w m7data >/dev/null
# bash-completion finds the installed scripts by the program's name.
for p in mkldgdet m7data; do
    bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion "$1" &&
             complete -p "$1" >/dev/null' _ "$p"
done
# The installed programs ignore MKLDGDET_FAULT: the import and the run succeed.
MKLDGDET_FAULT=write:1 m7data import sample "$scratch/data" >/dev/null
MKLDGDET_FAULT=space:0 mkldgdet --yes -C "$scratch/data" 2>/dev/null
$sudo dpkg -r mkldgdet >/dev/null
# Every file and folder the package brought is gone again.
left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$scratch/paths" |
    grep -vxF -f "$scratch/before" || true)
if [ -n "$left" ]; then
    echo "dpkg -r left behind:" >&2
    echo "$left" >&2
    exit 1
fi
echo "package installed, run and removed"
