# The Debian packages of what cmake --install lays down (cmake/install.cmake), made by
# `cpack -G DEB` in the build folder (scripts/package.sh does it all), one per install component
# as Debian splits a library, both installed under /usr:
#   nfpa_VERSION_ARCH.deb       runtime: the tool, its manual page, libnfpa.so.1, the reference
#                               database's sources
#   nfpa-dev_VERSION_ARCH.deb   dev: public headers, static libraries, libnfpa.so, the CMake and
#                               pkg-config files, the examples
# dpkg-shlibdeps reads the shared libraries the tool and libnfpa.so.1 link and states the
# packages that hold them, so the runtime package's Depends never drifts from the build; the ODBC
# driver of PostgreSQL is loaded by name at run time, which no linker sees, and only the server
# edition wants it: a recommendation. The dev package depends on the runtime package of its own
# version and on the development packages whose CMake files and headers find_package(nfpa) looks
# for (the find_dependency calls of cmake/nfpaConfig.cmake.in; the test install.package checks
# that each is named here).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nfpa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "NFPA")
set(CPACK_PACKAGE_CONTACT "NFPA developers <nfpa@example.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
# A component's DEPENDS becomes "PACKAGE (= VERSION)" in the Depends of its package.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME nfpa)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
# Each package's description: its summary on the first line, then the text.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "invoice declarations (NFPA) of container shipment requests at a port terminal
The class NFPA and its ten methods, which register, read back, delete and take over by EDI
the commercial invoices declared for container shipment requests, on an embedded SQLite
database or on PostgreSQL through unixODBC. The package holds the nfpa tool (reference
database, method calls as JSON, demo, HTTP service), the C interface libnfpa.so.1 and the
reference database's sources.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "odbc-postgresql")
# The shlibs file tells dpkg-shlibdeps of a package built against libnfpa.so.1 to depend on the
# runtime package; dpkg runs ldconfig for it. (The dev package holds no shared object.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME nfpa-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "invoice declarations (NFPA): development files
The class NFPA and its ten methods for C++ hosts (static libraries, the public headers as
<nfpa/...>, find_package(nfpa) with the targets nfpa::nfpa and nfpa::nfpa_c), the C
interface's header, libnfpa.so and its pkg-config file, and the C and Python examples.")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libfmt-dev, libsqlite3-dev, unixodbc-dev, libutfcpp-dev, nlohmann-json3-dev, libsimdjson-dev")
include(CPack)
