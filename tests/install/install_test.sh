#!/usr/bin/env bash
# The install, into a scratch prefix (cmake --install BUILD --prefix DIR), or
# an unpacked Debian package (ROOT/usr) when a second argument names it:
#   - exactly the expected files land there (no test program, no library);
#   - the installed programs answer --help and --version, point at the
#     installed help files, run their batch jobs on the installed examples
#     with NARV and NARVEXE set, load no window library for it, and find
#     their window driver beside them;
#   - the manual pages are there and read as manual pages.
#
#   install_test.sh BUILD            install from BUILD into a scratch prefix
#   install_test.sh - PREFIX         check what is already installed in PREFIX
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/narv-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The package's version: the one CPack gives the package of BUILD, or the
# one given in NARV_PACKAGE_VERSION (scripts/package: that of the .deb).
if [ "$1" != - ]; then
    prefix=$scratch/prefix
    cmake --install "$1" --prefix "$prefix" >/dev/null
    package_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$1/CPackConfig.cmake")
else
    prefix=$2
    package_version=${NARV_PACKAGE_VERSION:-}
fi

# Every installed file but the examples, which are the example tree as it is.
expected="bin/kestrovane
bin/tarnovek
lib/narv-suite/grx-sdl.so
lib/narv-suite/grx-term.so
share/doc/narv-suite/README.md
share/man/man1/kestrovane.1
share/man/man1/tarnovek.1
share/narv-suite/narvexe/KESTROVANE.HLP
share/narv-suite/narvexe/TARNOVEK.HLP
share/narv-suite/narvexe/eukarya.fra
share/narv-suite/narvexe/kestrovane
share/narv-suite/narvexe/metazoa.fra
share/narv-suite/narvexe/tarnovek"
got=$(cd "$prefix" && find . \( -type f -o -type l \) ! -path './share/doc/narv-suite/examples/*' \
    ! -path './share/doc/narv-suite/changelog*' ! -path './share/doc/narv-suite/copyright' |
    sed 's|^\./||' | sort)
[ "$got" = "$expected" ] || fail "installed files:
$got
expected:
$expected"
examples=$prefix/share/doc/narv-suite/examples
for f in seq/ef1a.ali trees/insects.tre trees/insects.nbs trees/bootcons.out trees/bootcons.nbs; do
    [ -f "$examples/$f" ] || fail "example $f not installed"
done
# The examples are exactly those that the repository tracks: outputs left in
# the source tree by a try of the README's examples are not shipped.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if command -v git >/dev/null && git -C "$source_dir" rev-parse >/dev/null 2>&1; then
    tracked=$(git -C "$source_dir" ls-files examples | sed 's|^examples/||' | sort)
    shipped=$(cd "$examples" && find . -type f | sed 's|^\./||' | sort)
    [ "$shipped" = "$tracked" ] || fail "installed examples:
$shipped
tracked:
$tracked"
fi
[ -x "$prefix/bin/tarnovek" ] && [ -x "$prefix/bin/kestrovane" ] || fail "programs not executable"

# A clean environment: the installed programs on the PATH, nothing of the build.
clean=(env -i "PATH=$prefix/bin:/usr/bin:/bin" "HOME=$scratch" "LANG=C")
share=$(cd "$prefix/share/narv-suite" && pwd -P)

# --version tells the package's version and the release's date, which the
# header line of each manual page gives too.
for p in tarnovek kestrovane; do
    out=$("${clean[@]}" $p --version) || fail "$p --version status $?"
    first=${out%%$'\n'*}
    [[ "$first" =~ ^$p\ \(narv-suite\)\ ([^ ]+)\ \((.+)\)$ ]] || { fail "$p --version: $out"; continue; }
    [ -z "$package_version" ] || [ "${BASH_REMATCH[1]}" = "$package_version" ] ||
        fail "$p --version tells ${BASH_REMATCH[1]}, the package $package_version"
    th=".TH ${p^^} 1 \"${BASH_REMATCH[2]}\" \"narv-suite ${BASH_REMATCH[1]}\" \"User Commands\""
    [ "$(head -n 1 "$prefix/share/man/man1/$p.1")" = "$th" ] ||
        fail "$p.1 begins $(head -n 1 "$prefix/share/man/man1/$p.1"), not $th"
done
[ -n "$package_version" ] || [ "${CI:-}" != true ] || fail "no package version to compare with"
for p in tarnovek kestrovane; do
    out=$("${clean[@]}" "$p" --help) || fail "$p --help status $?"
    grep -q "^Usage: $p FILE" <<<"$out" || fail "$p --help: no usage line"
    grep -qF "(installed in $share/narvexe)" <<<"$out" || fail "$p --help does not name the installed help files:
$out"
    set +e
    err=$("${clean[@]}" "$p" x.tre 2>&1 >/dev/null)
    status=$?
    set -e
    [ $status = 1 ] || fail "$p without NARVEXE: status $status"
    [ "$err" = "The global variable NARVEXE is not defined
Set NARVEXE to the folder whose narvexe/ holds the help files and fonts, for instance: export NARVEXE=$share" ] ||
        fail "$p without NARVEXE says: $err"
done

# The launcher's way in: the links of narvexe/ start the installed programs.
for p in tarnovek kestrovane; do
    [ "$(readlink -f "$prefix/share/narv-suite/narvexe/$p")" = "$(readlink -f "$prefix/bin/$p")" ] ||
        fail "narvexe/$p does not lead to bin/$p"
done

# The batch jobs on the installed examples.
data=$scratch/data work=$scratch/work
mkdir -p "$data" "$work"
cp "$examples/seq/ef1a.ali" "$examples/trees/insects.tre" "$examples/trees/insects.nbs" \
    "$examples/trees/bootcons.out" "$examples/trees/bootcons.nbs" "$work/"
run=("${clean[@]}" "NARV=$data" "NARVEXE=$share")
if err=$(cd "$work" && "${run[@]}" tarnovek ef1a.ali 2>&1); then
    grep -q "^There are 19 sequences containing [0-9]* characters in the file ef1a.ali$" <<<"$err" ||
        fail "tarnovek ef1a.ali says: $err"
    cmp -s "$work/ef1a.bak" "$examples/seq/ef1a.ali" || fail "tarnovek: ef1a.bak is not the original"
    [ ! -e "$work/tarnovek.out" ] || fail "tarnovek: a batch run made tarnovek.out"
else
    fail "tarnovek ef1a.ali status $?: $err"
fi
if err=$(cd "$work" && "${run[@]}" kestrovane insects.tre 2>&1); then
    [ -z "$err" ] || fail "kestrovane insects.tre says: $err"
    grep -q "Drosophila_melanogaster" "$work/insects.arb" || fail "insects.arb lacks the full names"
else
    fail "kestrovane insects.tre status $?: $err"
fi
if err=$(cd "$work" && "${run[@]}" kestrovane bootcons.out 2>&1); then
    [ -s "$work/bootcons.grp" ] || fail "kestrovane bootcons.out wrote no bootcons.grp"
else
    fail "kestrovane bootcons.out status $?: $err"
fi

# No window library for a batch run; the window driver found beside the
# programs (without a display it gets as far as saying so).
if command -v ldd >/dev/null; then
    for p in tarnovek kestrovane; do
        ! ldd "$prefix/bin/$p" | grep -Eq 'libSDL2|libX11|libncurses|libtinfo' || fail "$p links the window or terminal libraries"
    done
fi
set +e
err=$(cd "$work" && "${run[@]}" GRX_DRIVER=sdl DISPLAY= tarnovek 2>&1)
status=$?
set -e
[ $status = 1 ] || fail "tarnovek without display: status $status"
grep -q "^Cannot open the graphics window: no X display (DISPLAY is empty)" <<<"$err" ||
    fail "tarnovek without display, installed: $err"

# The manual pages read as such.
for p in tarnovek kestrovane; do
    page=$prefix/share/man/man1/$p.1
    head -n 1 "$page" | grep -q "^\.TH ${p^^} 1 " || fail "$p.1 has no .TH line"
    if ! command -v man >/dev/null; then
        # scripts/deps installs man: in CI its absence is a fault
        [ "${CI:-}" != true ] || fail "man is not installed, though CI=true"
    else
        text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b) || fail "man -l $p.1 failed"
        for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
            grep -q "^$section" <<<"$text" || fail "$p.1 has no section $section"
        done
    fi
done

[ $failures = 0 ] || exit 1
echo "install in $prefix: all checks passed"
