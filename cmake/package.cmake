# The Debian package of the program: the binary, its desktop entry and icon (installed by the
# app's rules), the SQL files a site needs to build or bring up to date its database, and the
# manual page. `scripts/package` builds it.
install(FILES ${CMAKE_SOURCE_DIR}/db/schema.sql ${CMAKE_SOURCE_DIR}/db/roles.sql
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel)
file(GLOB tabel_migrations ${CMAKE_SOURCE_DIR}/db/migrate_*.sql)
install(FILES ${tabel_migrations} DESTINATION ${CMAKE_INSTALL_DATADIR}/tabel)
install(FILES ${CMAKE_SOURCE_DIR}/docs/tabel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package needs the program only, not the tests and benchmarks: scripts/package builds it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shift journal, timesheets and pay of a manufacturing shop")
set(CPACK_PACKAGE_DESCRIPTION
  "Foremen record per date and shift who did which operation on which product; the program\n\
keeps the monthly hours timesheet, shows timesheets and payroll, prints reports and writes\n\
spreadsheets. Data lives in a PostgreSQL database shared by several workstations.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tabel maintainers <tabel@localhost>")
# Declared by hand, so that the package builds without dpkg-dev: the libraries the binary links
# and the plugins it loads at run time (the PostgreSQL driver, the window system, the SVG icon)
# and Qt's Russian texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, \
libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), \
libqt6printsupport6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6sql6-psql (>= 6.4), \
libqt6network6 (>= 6.4), \
qt6-qpa-plugins, libqt6svg6, qt6-translations-l10n, libxlsxwriter4, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, postgresql-client")
include(CPack)
