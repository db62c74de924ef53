#!/usr/bin/env bash
# Checks an installation and the packages of a build: check-install.sh [BUILD_DIR]
#  - installs into a temporary prefix: the editor starts headless and finds a catalogue placed in
#    its program folder, the manual pages read with man, --help works without a display;
#  - builds the .tar.gz and the .deb with cpack started from the source root, and checks that
#    they land in the build folder, with stripped programs, the licence, the README where the
#    About box says it is and a changelog of this version, and that lintian finds no error and
#    no warning in the .deb;
#  - unpacks the .deb into a scratch root and, as a user who cannot write the program's folder
#    (nobody, when this runs as root), puts List.txt in that user's configuration folder and
#    edits an entry with the tool, then starts the editor on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*" >&2; exit 1; }

# ---- install into a prefix
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
progdir="$prefix/lib/fenwold-config-editor"
for f in bin/fenwold-config-editor bin/fenwold-cfg lib/fenwold-config-editor/fenwold-config-editor \
         share/applications/fenwold-config-editor.desktop \
         share/icons/hicolor/32x32/apps/fenwold-config-editor.png \
         share/icons/hicolor/256x256/apps/fenwold-config-editor.png \
         share/man/man1/fenwold-cfg.1.gz share/man/man1/fenwold-config-editor.1.gz \
         share/doc/fenwold-config-editor/copyright share/doc/fenwold-config-editor/README.md \
         share/doc/fenwold-config-editor/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "install: missing $f"
done
# Only the program itself: its test build (with the process tests' fault seam) stays in the build.
if find "$prefix" -name 'fenwold-cfg-test*' | grep -q .; then
  fail "install: the test build fenwold-cfg-test was installed"
fi

export XDG_CONFIG_HOME="$prefix/config"
export QT_QPA_PLATFORM=offscreen
"$prefix/bin/fenwold-cfg" make-demo "$prefix/demo" >/dev/null
cp "$prefix/demo/List.txt" "$progdir/List.txt"
"$prefix/bin/fenwold-cfg" set-gob "$prefix/demo/fenwold_pc.gob" >/dev/null
# The tool, too, finds the catalogue beside itself.
"$prefix/bin/fenwold-cfg" list | head -n 1 | grep -q . || fail "install: tool lists nothing"

# Smoke mode: the editor starts, reports what it loaded and quits instead of waiting for a user.
out=$(FENWOLD_SMOKE_TEST=1 timeout 60 "$prefix/bin/fenwold-config-editor" 2>&1) ||
  fail "install: the installed editor did not start: $out"
echo "$out" | grep -q "entries loaded" || fail "install: unexpected start-up: $out"
rm "$progdir/List.txt" "$prefix/demo/List.txt"
if out=$(FENWOLD_SMOKE_TEST=1 timeout 60 "$prefix/bin/fenwold-config-editor" 2>&1); then
  fail "install: started without a catalogue"
fi
echo "$out" | grep -q "Unable to find LIST.TXT" || fail "install: wrong message: $out"
# Before its box the editor writes where it looked: its program folder first.
place=$(grep -nxF "  $progdir/List.txt" <<<"$out" | cut -d: -f1)
box=$(grep -nxF "Error: Unable to find LIST.TXT" <<<"$out" | cut -d: -f1)
[ -n "$place" ] && [ -n "$box" ] && [ "$place" -lt "$box" ] ||
  fail "install: the editor did not say where it looked before its message: $out"
echo "install: the installed editor starts and finds its catalogue"

for program in fenwold-cfg fenwold-config-editor; do
  env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --help |
    grep -q "^Usage: $program" || fail "install: $program --help"
  page=$(MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=80 man "$program" 2>&1) ||
    fail "install: man $program: $page"
  echo "$page" | grep -q "^SYNOPSIS" || fail "install: man $program shows no synopsis: $page"
done
echo "install: man fenwold-cfg and man fenwold-config-editor read the installed pages"

# ---- packages, made as the README says: cpack started from the source root
before=$(ls -A "$root")
rm -f "$build"/fenwold-config-editor*.tar.gz "$build"/fenwold-config-editor*.deb
for generator in TGZ DEB; do
  out=$(cpack --config "$build/CPackConfig.cmake" -G $generator 2>&1) || fail "cpack: $out"
done
[ "$(ls -A "$root")" = "$before" ] || fail "packages: cpack wrote into the source root"
deb=$(ls "$build"/fenwold-config-editor*.deb)
tgz=$(ls "$build"/fenwold-config-editor*.tar.gz)
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -f "$deb" Depends | grep -q libqt6 || fail "packages: the .deb has no computed dependencies"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "The Fenwold Config Editor authors <maintainers@fenwold-config-editor.invalid>" ] ||
  fail "packages: the .deb's maintainer is '$maintainer'"
command -v lintian >/dev/null || fail "packages: lintian is missing (scripts/install-deps.sh)"
# Run as root, lintian says once that it would rather not be; that note is no finding.
out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "packages: lintian: $out"
findings=$(grep -E '^[EW]: ' <<<"$out" || true)
[ -z "$findings" ] || fail "packages: lintian: $findings"

# Both packages carry the licence and programs without symbols.
for package in "$deb" "$tgz"; do
  unpacked="$scratch/unpacked"
  rm -rf "$unpacked" && mkdir "$unpacked"
  case "$package" in
    *.deb) dpkg-deb -x "$package" "$unpacked" ;;
    *) tar -xzf "$package" -C "$unpacked" ;;
  esac
  copyright=$(find "$unpacked" -path '*/share/doc/fenwold-config-editor/copyright')
  grep -q "The Fenwold Config Editor authors" "$copyright" ||
    fail "packages: $(basename "$package") has no licence"
  # The About box names the README's place after the .deb's install; the changelog's latest
  # entry is this version's, compressed with no name or time stamp in it (gzip -n).
  readme=$(grep -o '/usr/share/doc/fenwold-config-editor/README[.]md' "$root/src/wording/texts.h")
  cmp -s "$root/README.md" "$(find "$unpacked" -path "*${readme#/usr}")" ||
    fail "packages: $(basename "$package") has no $readme, which the About box names"
  changelog=$(find "$unpacked" -path '*/share/doc/fenwold-config-editor/changelog.gz')
  [ -n "$changelog" ] || fail "packages: $(basename "$package") has no changelog.gz"
  zcat "$changelog" | head -n 1 | grep -qF "fenwold-config-editor ($version) " ||
    fail "packages: the changelog's latest entry is not $version: $(zcat "$changelog" | head -n 1)"
  [ "$(od -An -tx1 -j3 -N5 "$changelog" | tr -d ' ')" = 0000000000 ] ||
    fail "packages: changelog.gz carries a file name or a time stamp"
  for program in fenwold-cfg fenwold-config-editor; do
    binary=$(find "$unpacked" -path "*/lib/fenwold-config-editor/$program" -type f)
    [ -n "$binary" ] || fail "packages: $(basename "$package") has no $program"
    if readelf -S "$binary" | grep -qE '\.(symtab|debug_info)'; then
      fail "packages: $program in $(basename "$package") is not stripped"
    fi
  done
done
echo "packages: $(basename "$tgz") $(basename "$deb"), stripped, with the licence, the README and" \
  "the changelog; lintian finds nothing to warn of"

# ---- a newcomer with the .deb: no root, the catalogue in the user's own configuration folder
system="$scratch/system"
mkdir "$system"
dpkg-deb -x "$deb" "$system"
user_home="$scratch/home"
mkdir "$user_home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chown nobody "$user_home"
  as_user=(runuser -u nobody --)
fi
if [ ${#as_user[@]} -gt 0 ]; then
  "${as_user[@]}" test ! -w "$system/usr/lib/fenwold-config-editor" ||
    fail "newcomer: nobody may write the program folder"
fi
newcomer=$(
  "${as_user[@]}" env -i PATH="$system/usr/bin:/usr/bin:/bin" HOME="$user_home" \
    QT_QPA_PLATFORM=offscreen bash -euo pipefail -c '
  cd ~
  fenwold-cfg make-demo ~/demo >/dev/null
  mkdir -p ~/.config/Fenwold
  mv ~/demo/List.txt ~/.config/Fenwold/List.txt
  fenwold-cfg set-gob ~/demo/fenwold_pc.gob
  fenwold-cfg show Graphics | sed "s/Gamma=1.10/Gamma=1.20/" > graphics.txt
  fenwold-cfg write Graphics graphics.txt
  fenwold-cfg show Graphics | grep -q "^Gamma=1.20"
  FENWOLD_SMOKE_TEST=1 timeout 60 fenwold-config-editor
' 2>&1) || fail "newcomer: $newcomer"
echo "$newcomer" | grep -q "entries loaded" || fail "newcomer: the editor did not start: $newcomer"
echo "newcomer: the .deb unpacked, List.txt in ~/.config/Fenwold, an entry edited as $(
  [ ${#as_user[@]} -gt 0 ] && echo nobody || id -un)"
