#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root and checks what
# a shop installing it gets: the program, its menu entry and icon, the SQL files, the manual
# page, and the Debian packages it declares for every library the program links.
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg cpack objdump; do
  command -v "$tool" >/dev/null || fail "$tool is missing (dpkg, cmake and binutils are needed)"
done

work=$(mktemp -d /tmp/tabel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack did not build the package"; }
deb=$(ls "$work"/out/tabel_*_*.deb 2>/dev/null | head -n 1)
[[ -n "$deb" ]] || fail "no tabel_VERSION_ARCH.deb in $work/out"

[[ $(dpkg-deb -f "$deb" Package) == tabel ]] || fail "package name is not tabel"
depends=$(dpkg-deb -f "$deb" Depends)
# The declared package names, one a line (versions and alternatives' bars dropped).
names=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
declared() { grep -Fqx "$1" <<<"$names"; }
for p in libqt6widgets6 libqt6sql6-psql libqt6printsupport6 libqt6svg6 qt6-translations-l10n \
         qt6-qpa-plugins libxlsxwriter4 libpq5; do
  declared "$p" || fail "Depends lacks $p: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tabel usr/share/applications/tabel.desktop \
         usr/share/icons/hicolor/scalable/apps/tabel.svg \
         usr/share/tabel/schema.sql usr/share/tabel/migrate_live.sql usr/share/tabel/roles.sql \
         usr/share/man/man1/tabel.1; do
  [[ -s "$root/$f" ]] || fail "$f missing or empty"
done
[[ -x "$root/usr/bin/tabel" ]] || fail "usr/bin/tabel is not executable"
grep -qx 'Exec=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Exec"
grep -qx 'Icon=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Icon"
grep -q '^\.TH TABEL 1' "$root/usr/share/man/man1/tabel.1" || fail "manual page header"
# Nothing but the program's own files.
own='^\./usr/(bin/tabel|share/(applications|icons|tabel|man)/)'
extra=$(cd "$root" && find . -type f | grep -Ev "$own" || true)
[[ -z "$extra" ]] || fail "unexpected files: $extra"

# Every library the program links comes from a declared package.
for lib in $(objdump -p "$root/usr/bin/tabel" | awk '/NEEDED/ {print $2}'); do
  pkg=$(dpkg -S "*/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
  [[ -n "$pkg" ]] || fail "no installed package holds $lib"
  declared "$pkg" || fail "$lib comes from $pkg, not declared"
done
echo "package $(basename "$deb") checked"
