# The Debian package of what cmake --install lays down (cmake/install.cmake), made by
# `cpack -G DEB` in the build folder (scripts/package.sh does it all): nfpa_VERSION_ARCH.deb,
# installed under /usr. dpkg-shlibdeps reads the shared libraries the tool and the library link
# and states the packages that hold them, so Depends never drifts from the build; the ODBC driver
# of PostgreSQL is loaded by name at run time, which no linker sees, and only the server edition
# wants it: a recommendation.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nfpa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NFPA")
set(CPACK_PACKAGE_CONTACT "NFPA developers <nfpa@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "invoice declarations (NFPA) of container shipment requests at a port terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The class NFPA and its ten methods, which register, read back, delete and take over by EDI
the commercial invoices declared for container shipment requests, on an embedded SQLite
database or on PostgreSQL through unixODBC. The package holds the nfpa tool (reference
database, method calls as JSON, demo, HTTP service), the C interface libnfpa.so, the C++
static libraries with their headers, CMake and pkg-config files, and the reference database's
sources.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shlibs file tells dpkg-shlibdeps of a package built against libnfpa.so.1 to depend on this
# one; dpkg runs ldconfig for it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
