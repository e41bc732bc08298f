#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root and checks what
# a shop installing it gets: the program, its menu entry and icon, the SQL files, the manual
# page, the daily backup (not enabled), copyright and changelog, and the Debian packages it
# declares for every library the program links. lintian must report no error and no warning.
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg cpack objdump lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (dpkg, cmake, binutils, lintian)"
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
         qt6-qpa-plugins libxlsxwriter4 libpq5 fonts-liberation2; do
  declared "$p" || fail "Depends lacks $p: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Every file with the mode it needs.
while read -r mode f; do
  [[ -s "$root/$f" ]] || fail "$f missing or empty"
  has=$(stat -c %a "$root/$f")
  [[ "$has" == "$mode" ]] || fail "$f has mode $has, not $mode"
done <<'EOF_FILES'
755 usr/bin/tabel
644 usr/share/applications/tabel.desktop
644 usr/share/icons/hicolor/scalable/apps/tabel.svg
644 usr/share/tabel/schema.sql
644 usr/share/tabel/migrate_live.sql
644 usr/share/tabel/migrate_calendar_data.sql
644 usr/share/tabel/migrate_accruals.sql
644 usr/share/tabel/roles.sql
644 usr/share/tabel/import/workers.csv
644 usr/share/tabel/import/products.csv
644 usr/share/tabel/import/operation-types.csv
644 usr/share/tabel/import/operations.csv
644 usr/share/man/man1/tabel.1.gz
644 usr/share/doc/tabel/copyright
644 usr/share/doc/tabel/changelog.gz
755 usr/lib/tabel/tabel-backup
755 usr/lib/tabel/tabel-restore
644 usr/lib/systemd/system/tabel-backup.service
644 usr/lib/systemd/system/tabel-backup.timer
644 etc/default/tabel-backup
EOF_FILES
grep -qx 'Exec=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Exec"
grep -qx 'Icon=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Icon"
# The whole page is read: grep -q would stop early and leave zcat a broken pipe.
zcat "$root/usr/share/man/man1/tabel.1.gz" | grep '^\.TH TABEL 1' >/dev/null || fail "manual page header"
# The manual page is compressed from the page in the source tree as it stands.
zcat "$root/usr/share/man/man1/tabel.1.gz" | cmp -s - "$(dirname "$0")/../docs/tabel.1" \
  || fail "usr/share/man/man1/tabel.1.gz is not docs/tabel.1"

# The maintainer is the build's setting, and signs the changelog of this version.
maintainer=$(sed -n 's/^TABEL_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n "$maintainer" && $(dpkg-deb -f "$deb" Maintainer) == "$maintainer" ]] \
  || fail "Maintainer is '$(dpkg-deb -f "$deb" Maintainer)', not the setting '$maintainer'"
changelog=$(zcat "$root/usr/share/doc/tabel/changelog.gz")
version=$(dpkg-deb -f "$deb" Version)
[[ $(head -n 1 <<<"$changelog") == "tabel ($version) "* ]] \
  || fail "changelog does not start with version $version: $(head -n 1 <<<"$changelog")"
grep -q "^ -- $maintainer  " <<<"$changelog" || fail "changelog not signed by $maintainer"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/tabel/copyright" || fail "copyright is not in the machine-readable format"

# The backup: the timer starts the service daily, catching up a missed day; the service runs the
# packaged script; the settings are a conffile; nothing enables the timer on installation.
units="$root/usr/lib/systemd/system"
for line in OnCalendar=daily Persistent=true WantedBy=timers.target; do
  grep -qx "$line" "$units/tabel-backup.timer" || fail "tabel-backup.timer lacks $line"
done
grep -qx 'ExecStart=/usr/lib/tabel/tabel-backup' "$units/tabel-backup.service" \
  || fail "tabel-backup.service does not run /usr/lib/tabel/tabel-backup"
grep -qx 'Type=oneshot' "$units/tabel-backup.service" || fail "tabel-backup.service not oneshot"
control="$work/control"
dpkg-deb -e "$deb" "$control"
grep -qx /etc/default/tabel-backup "$control/conffiles" 2>/dev/null \
  || fail "/etc/default/tabel-backup is not a conffile"
for script in preinst postinst prerm postrm; do
  [[ ! -e "$control/$script" ]] || ! grep -q enable "$control/$script" \
    || fail "$script enables something"
done
for setting in 'DATABASES=' 'KEEP=14' 'DIR=/var/backups/tabel'; do
  grep -q "^$setting" "$root/etc/default/tabel-backup" || fail "settings lack $setting"
done

# Nothing but the program's own files.
own='^\./(usr/(bin/tabel|share/(applications|icons|tabel|man|doc/tabel)/'
own+='|lib/tabel/tabel-(backup|restore)$|lib/systemd/system/tabel-backup\.(service|timer)$)'
own+='|etc/default/tabel-backup$)'
extra=$(cd "$root" && find . -type f | grep -Ev "$own" || true)
[[ -z "$extra" ]] || fail "unexpected files: $extra"

# Every library the program links comes from a declared package.
# The library of the machine's own architecture: another architecture's copy (libc6-i386's
# /lib32/libm.so.6) is not what the program loads.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for lib in $(objdump -p "$root/usr/bin/tabel" | awk '/NEEDED/ {print $2}'); do
  pkg=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
  [[ -n "$pkg" ]] || fail "no installed package holds $lib"
  declared "$pkg" || fail "$lib comes from $pkg, not declared"
done
# Debian's own checker: no error, no warning (informational tags are allowed).
rc=0
lint=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || rc=$?
if ((rc)) || grep -Eq '^[EW]: ' <<<"$lint"; then
  fail "lintian (exit $rc):
$lint"
fi
echo "package $(basename "$deb") checked"
