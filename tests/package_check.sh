#!/usr/bin/env bash
# Builds the Debian packages from the build tree, unpacks them into scratch roots and checks what
# a shop installing them gets. The workstation's (tabel): the program, its menu entry and icon,
# the manual page, copyright and changelog, and the Debian packages it declares for every
# library the program links. The database server's (tabel-server): the database commands, the
# SQL files, the daily backup (not enabled), the restore script, and nothing of Qt Widgets, Gui,
# fonts or an office suite in all it pulls from Debian's archive. lintian must report no error
# and no warning on either.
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
server_deb=$(ls "$work"/out/tabel-server_*_*.deb 2>/dev/null | head -n 1)
[[ -n "$server_deb" ]] || fail "no tabel-server_VERSION_ARCH.deb in $work/out"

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
server_root="$work/server-root"
dpkg-deb -x "$server_deb" "$server_root"
# Every file with the mode it needs, in its package.
while read -r mode pkg f; do
  r=$root; [[ $pkg == server ]] && r=$server_root
  [[ -s "$r/$f" ]] || fail "$f missing or empty in the $pkg package"
  has=$(stat -c %a "$r/$f")
  [[ "$has" == "$mode" ]] || fail "$f has mode $has, not $mode"
done <<'EOF_FILES'
755 workstation usr/bin/tabel
644 workstation usr/share/applications/tabel.desktop
644 workstation usr/share/icons/hicolor/scalable/apps/tabel.svg
644 workstation usr/share/tabel/import/workers.csv
644 workstation usr/share/tabel/import/products.csv
644 workstation usr/share/tabel/import/operation-types.csv
644 workstation usr/share/tabel/import/operations.csv
644 workstation usr/share/man/man1/tabel.1.gz
644 workstation usr/share/doc/tabel/copyright
644 workstation usr/share/doc/tabel/changelog.gz
644 workstation usr/lib/systemd/system/tabel-serve.service
644 workstation etc/default/tabel-serve
755 server usr/bin/tabel-server
644 server usr/share/tabel/schema.sql
644 server usr/share/tabel/roles.sql
644 server usr/share/tabel/migrations/0001_history.sql
644 server usr/share/tabel/migrations/0002_live.sql
644 server usr/share/man/man1/tabel-server.1.gz
644 server usr/share/doc/tabel-server/copyright
644 server usr/share/doc/tabel-server/changelog.gz
755 server usr/lib/tabel/tabel-backup
755 server usr/lib/tabel/tabel-restore
644 server usr/lib/systemd/system/tabel-backup.service
644 server usr/lib/systemd/system/tabel-backup.timer
644 server etc/default/tabel-backup
EOF_FILES
# Every migration of the source tree is in the server's package.
for m in "$(dirname "$0")"/../db/migrations/[0-9][0-9][0-9][0-9]_*.sql; do
  cmp -s "$m" "$server_root/usr/share/tabel/migrations/$(basename "$m")" \
    || fail "migration $(basename "$m") missing or different in tabel-server"
done
grep -qx 'Exec=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Exec"
grep -qx 'Icon=tabel' "$root/usr/share/applications/tabel.desktop" || fail "desktop entry Icon"
# The whole page is read: grep -q would stop early and leave zcat a broken pipe.
zcat "$root/usr/share/man/man1/tabel.1.gz" | grep '^\.TH TABEL 1' >/dev/null || fail "manual page header"
# The manual page is compressed from the page in the source tree as it stands.
zcat "$root/usr/share/man/man1/tabel.1.gz" | cmp -s - "$(dirname "$0")/../docs/tabel.1" \
  || fail "usr/share/man/man1/tabel.1.gz is not docs/tabel.1"
zcat "$server_root/usr/share/man/man1/tabel-server.1.gz" \
  | cmp -s - "$(dirname "$0")/../docs/tabel-server.1" \
  || fail "usr/share/man/man1/tabel-server.1.gz is not docs/tabel-server.1"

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
units="$server_root/usr/lib/systemd/system"
for line in OnCalendar=daily Persistent=true WantedBy=timers.target; do
  grep -qx "$line" "$units/tabel-backup.timer" || fail "tabel-backup.timer lacks $line"
done
grep -qx 'ExecStart=/usr/lib/tabel/tabel-backup' "$units/tabel-backup.service" \
  || fail "tabel-backup.service does not run /usr/lib/tabel/tabel-backup"
grep -qx 'Type=oneshot' "$units/tabel-backup.service" || fail "tabel-backup.service not oneshot"
control="$work/control"
dpkg-deb -e "$server_deb" "$control"
grep -qx /etc/default/tabel-backup "$control/conffiles" 2>/dev/null \
  || fail "/etc/default/tabel-backup is not a conffile"
for script in preinst postinst prerm postrm; do
  [[ ! -e "$control/$script" ]] || ! grep -q enable "$control/$script" \
    || fail "$script enables something"
done
# The worker page: the service runs tabel serve with its settings, a conffile; not enabled.
grep -q '^ExecStart=/usr/bin/tabel serve ' "$root/usr/lib/systemd/system/tabel-serve.service" \
  || fail "tabel-serve.service does not run tabel serve"
grep -qx 'EnvironmentFile=/etc/default/tabel-serve' \
  "$root/usr/lib/systemd/system/tabel-serve.service" \
  || fail "tabel-serve.service does not read /etc/default/tabel-serve"
ws_control="$work/ws-control"
dpkg-deb -e "$deb" "$ws_control"
grep -qx /etc/default/tabel-serve "$ws_control/conffiles" \
  || fail "/etc/default/tabel-serve is not a conffile"
for setting in 'LISTEN=' 'PORT=' 'TLS=' 'DATABASE='; do
  grep -q "^$setting" "$root/etc/default/tabel-serve" || fail "page settings lack $setting"
done
for setting in 'DATABASES=' 'KEEP=14' 'DIR=/var/backups/tabel'; do
  grep -q "^$setting" "$server_root/etc/default/tabel-backup" || fail "settings lack $setting"
done

# Nothing but each package's own files, and none in both.
own='^\./(usr/(bin/tabel|share/(applications|icons|tabel/import|man/man1/tabel\.1|doc/tabel)/?'
own+='|lib/systemd/system/tabel-serve\.service$)|etc/default/tabel-serve$)'
extra=$(cd "$root" && find . -type f | grep -Ev "$own" || true)
[[ -z "$extra" ]] || fail "unexpected files in tabel: $extra"
own='^\./(usr/(bin/tabel-server|share/(tabel/(schema|roles)\.sql|tabel/migrations/|man/man1/tabel-server\.1|doc/tabel-server/)'
own+='|lib/tabel/tabel-(backup|restore)$|lib/systemd/system/tabel-backup\.(service|timer)$)'
own+='|etc/default/tabel-backup$)'
extra=$(cd "$server_root" && find . -type f | grep -Ev "$own" || true)
[[ -z "$extra" ]] || fail "unexpected files in tabel-server: $extra"

# The workstation's package needs nothing of the server's, nor the other way round.
for pair in "$deb tabel-server" "$server_deb tabel"; do
  set -- $pair
  fields=$(dpkg-deb -f "$1" Depends Recommends Pre-Depends)
  ! grep -Eq "(^|[ ,])$2([ ,(]|$)" <<<"$fields" || fail "$(basename "$1") names $2: $fields"
done

# The server's program links Qt Core and Sql only, and everything its package pulls from
# Debian's archive (dependencies of dependencies) holds no Qt Widgets, Gui, display, fonts or
# office suite: it installs on a database server without them.
if objdump -p "$server_root/usr/bin/tabel-server" | grep -E 'NEEDED.*libQt6(Widgets|Gui)'; then
  fail "tabel-server links Qt Widgets or Gui"
fi
server_depends=$(dpkg-deb -f "$server_deb" Depends)
server_names=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$server_depends")
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $server_names 2>/dev/null | grep -E '^[a-z0-9]' | sort -u)
[[ -n "$closure" ]] || fail "apt-cache knows none of $server_names (apt-get update?)"
heavy=$(grep -E '^(libqt6(widgets|gui|printsupport)|libx11|libgl1|fonts-|libreoffice|qt6-qpa)' \
  <<<"$closure" || true)
[[ -z "$heavy" ]] || fail "tabel-server pulls $(tr '\n' ' ' <<<"$heavy")"
# apt itself resolves its installation (a simulation: nothing is installed).
apt-get install --simulate --no-install-recommends "$server_deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt cannot install tabel-server"; }

# Every library each program links comes from a package its own package declares.
# The library of the machine's own architecture: another architecture's copy (libc6-i386's
# /lib32/libm.so.6) is not what the program loads.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for pair in "$root/usr/bin/tabel $deb" "$server_root/usr/bin/tabel-server $server_deb"; do
  set -- $pair
  names=$(dpkg-deb -f "$2" Depends | sed 's/ *([^)]*)//g; s/ *[,|] */\n/g')
  for lib in $(objdump -p "$1" | awk '/NEEDED/ {print $2}'); do
    pkg=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
    [[ -n "$pkg" ]] || fail "no installed package holds $lib"
    grep -Fqx "$pkg" <<<"$names" || fail "$lib of $(basename "$1") comes from $pkg, not declared"
  done
done
# Debian's own checker: no error, no warning (informational tags are allowed).
for d in "$deb" "$server_deb"; do
  rc=0
  lint=$(lintian --fail-on error,warning --tag-display-limit 0 "$d" 2>&1) || rc=$?
  if ((rc)) || grep -Eq '^[EW]: ' <<<"$lint"; then
    fail "lintian on $(basename "$d") (exit $rc):
$lint"
  fi
done
echo "packages $(basename "$deb") and $(basename "$server_deb") checked"
