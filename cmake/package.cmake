# The Debian packages: the workstation's (tabel: the program, its desktop entry and icon, the
# manual page) and the database server's (tabel-server: the database commands without Qt
# Widgets, the SQL files, the daily backup with its systemd service and timer and the restore
# command), each with the copyright and changelog Debian asks for. Everything installed without
# a component is the workstation's. `scripts/package` builds both; tests/package_check.sh
# checks them, with lintian.
# The server's package: the SQL files (also built into both programs, which read them from
# there), so that an administrator can read what "tabel-server db upgrade" applies.
install(FILES ${CMAKE_SOURCE_DIR}/db/schema.sql ${CMAKE_SOURCE_DIR}/db/roles.sql
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel COMPONENT server)
file(GLOB tabel_migrations ${CMAKE_SOURCE_DIR}/db/migrations/[0-9][0-9][0-9][0-9]_*.sql)
install(FILES ${tabel_migrations} DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel/migrations
  COMPONENT server)
install(TARGETS tabel-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
# Example files of the reference lists a shop brings in with "tabel import".
install(FILES ${CMAKE_SOURCE_DIR}/docs/import/workers.csv ${CMAKE_SOURCE_DIR}/docs/import/products.csv
  ${CMAKE_SOURCE_DIR}/docs/import/operation-types.csv ${CMAKE_SOURCE_DIR}/docs/import/operations.csv
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel/import)

# Who answers for the package: the Maintainer field and the changelog's signature. A shop sets
# its own ("Name <address>") when it builds the package; the default names no person and a
# host under the reserved top-level domain .invalid, which can never receive mail.
set(TABEL_PACKAGE_MAINTAINER "Tabel packaging <packaging@tabel.invalid>" CACHE STRING
  "Maintainer of the Debian package: Name <address>")

# The manual page and the changelog are compressed when the package is made, the way Debian
# wants them (gzip -9n: no name, no time stamp, the same bytes every time).
set(TABEL_PACKAGE_VERSION ${PROJECT_VERSION})
set(_pkg ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${_pkg}/changelog @ONLY)
# Run by each package's install: a component installs alone.
set(_gzip_pages "
  foreach(f \"${CMAKE_SOURCE_DIR}/docs/tabel.1\" \"${CMAKE_SOURCE_DIR}/docs/tabel-server.1\"
          \"${_pkg}/changelog\")
    get_filename_component(n \"\${f}\" NAME)
    execute_process(COMMAND gzip -9n -c \"\${f}\" OUTPUT_FILE \"${_pkg}/\${n}.gz\"
      RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR \"gzip \${f} failed\")
    endif()
  endforeach()")
install(CODE "${_gzip_pages}" COMPONENT workstation)
install(CODE "${_gzip_pages}" COMPONENT server)
install(FILES ${_pkg}/tabel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT workstation)
install(FILES ${_pkg}/tabel-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT server)
# Each package has its copyright and changelog (one source, one changelog).
install(FILES ${_pkg}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tabel COMPONENT workstation)
install(FILES ${_pkg}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tabel-server COMPONENT server)

# The backup, on the machine of the database server: not enabled by the package;
# `systemctl enable --now tabel-backup.timer` does it.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/tabel-backup
  ${CMAKE_SOURCE_DIR}/packaging/tabel-restore DESTINATION lib/tabel COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.service
  ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.timer DESTINATION lib/systemd/system
  COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.default
  DESTINATION /etc/default RENAME tabel-backup COMPONENT server)
# The worker page (tabel serve, the workstation's program): not enabled by the package either;
# `systemctl enable --now tabel-serve.service` does it after its settings are made.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-serve.service DESTINATION lib/systemd/system
  COMPONENT workstation)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-serve.default
  DESTINATION /etc/default RENAME tabel-serve COMPONENT workstation)

# The package needs the program only, not the tests and benchmarks: scripts/package builds it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
# Two packages from one tree: the workstation's (tabel) and the database server's
# (tabel-server); neither depends on the other.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL workstation server)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_PACKAGE_NAME tabel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SOURCE tabel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

set(CPACK_DEBIAN_WORKSTATION_PACKAGE_NAME tabel)
set(CPACK_COMPONENT_WORKSTATION_DESCRIPTION
  "Shift journal, timesheets and pay of a manufacturing shop\n\
Foremen record per date and shift who did which operation on which product;\n\
the program keeps the monthly hours timesheet, shows timesheets and payroll,\n\
prints reports and writes spreadsheets. Data lives in a PostgreSQL database\n\
shared by several workstations (package tabel-server on the database server).")
# Declared by hand, so that the package builds without dpkg-dev: the libraries the binary links
# and the plugins it loads at run time (the PostgreSQL driver, the window system, the SVG icon)
# and Qt's Russian texts; the fonts the printed reports are measured in (metric-compatible with
# Arial and Times New Roman); the sRGB profile archival PDFs carry.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_DEPENDS
  "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, \
libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
libqt6printsupport6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-psql (>= 6.4), \
libqt6network6 (>= 6.4), libqt6httpserver6 (>= 6.4), libqt6websockets6 (>= 6.4), \
libqt6charts6 (>= 6.4), \
qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, libxlsxwriter4, libzip4, libpq5, \
libharfbuzz0b, libharfbuzz-subset0, icc-profiles-free, \
fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_RECOMMENDS "libreoffice-calc, postgresql-client, ssl-cert")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tabel-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Database of the Tabel shop program: setup, upgrades, backup\n\
The database server's side of Tabel: the command tabel-server db, which builds\n\
a shop's database with its roles and rights, applies the numbered migrations of\n\
a new release and compares the database with what the release expects; the SQL\n\
files; a daily backup of the databases and the restore script. No window, no\n\
display: it runs on a server without Qt Widgets, fonts or an office suite.")
# Qt Core and Sql with the PostgreSQL driver; the PostgreSQL tools the backup and restore run.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS
  "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, \
libqt6core6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-psql (>= 6.4), libpq5, \
postgresql-client")
# The backup's settings are the administrator's: an upgrade keeps his changes.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
# The worker page's settings, likewise, on the workstation's package.
set(CPACK_DEBIAN_WORKSTATION_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/workstation/conffiles)
include(CPack)
