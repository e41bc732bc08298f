# The Debian package of the program: the binary, its desktop entry and icon (installed by the
# app's rules), the SQL files a site needs to build or bring up to date its database, the
# manual page, the daily backup (script, systemd service and timer, settings) with its restore
# command, and the copyright and changelog Debian asks for. `scripts/package` builds it;
# tests/package_check.sh checks it, with lintian.
install(FILES ${CMAKE_SOURCE_DIR}/db/schema.sql ${CMAKE_SOURCE_DIR}/db/roles.sql
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel)
file(GLOB tabel_migrations ${CMAKE_SOURCE_DIR}/db/migrate_*.sql)
install(FILES ${tabel_migrations} DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel)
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
install(CODE "
  foreach(f \"${CMAKE_SOURCE_DIR}/docs/tabel.1\" \"${_pkg}/changelog\")
    get_filename_component(n \"\${f}\" NAME)
    execute_process(COMMAND gzip -9n -c \"\${f}\" OUTPUT_FILE \"${_pkg}/\${n}.gz\"
      RESULT_VARIABLE rc)
    if(rc)
      message(FATAL_ERROR \"gzip \${f} failed\")
    endif()
  endforeach()")
install(FILES ${_pkg}/tabel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_pkg}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tabel)

# The backup: not enabled by the package; `systemctl enable --now tabel-backup.timer` does it.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/tabel-backup
  ${CMAKE_SOURCE_DIR}/packaging/tabel-restore DESTINATION lib/tabel)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.service
  ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.timer DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-backup.default
  DESTINATION /etc/default RENAME tabel-backup)
# The worker page (tabel serve): not enabled by the package either;
# `systemctl enable --now tabel-serve.service` does it after its settings are made.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-serve.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tabel-serve.default
  DESTINATION /etc/default RENAME tabel-serve)

# The package needs the program only, not the tests and benchmarks: scripts/package builds it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shift journal, timesheets and pay of a manufacturing shop")
# Lines of the long description stay under 80 characters (lintian).
set(CPACK_PACKAGE_DESCRIPTION
  "Foremen record per date and shift who did which operation on which product;\n\
the program keeps the monthly hours timesheet, shows timesheets and payroll,\n\
prints reports and writes spreadsheets. Data lives in a PostgreSQL database\n\
shared by several workstations; a daily backup of it comes with the package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABEL_PACKAGE_MAINTAINER}")
# The backup's settings are the administrator's: an upgrade keeps his changes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Declared by hand, so that the package builds without dpkg-dev: the libraries the binary links
# and the plugins it loads at run time (the PostgreSQL driver, the window system, the SVG icon)
# and Qt's Russian texts; the fonts the printed reports are measured in (metric-compatible with
# Arial and Times New Roman); the sRGB profile archival PDFs carry.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, \
libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
libqt6printsupport6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-psql (>= 6.4), \
libqt6network6 (>= 6.4), libqt6httpserver6 (>= 6.4), libqt6websockets6 (>= 6.4), \
qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, libxlsxwriter4, libzip4, libpq5, \
libharfbuzz0b, libharfbuzz-subset0, icc-profiles-free, \
fonts-liberation2 | fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, postgresql-client, ssl-cert")
include(CPack)
