# What `cmake --install` lays down (GNUInstallDirs), for a C++ host that links the class NFPA and
# for operators of the tool:
#   bin/nfpa                       the tool
#   lib/libnfpa_*.a                the component (nfpa_core), its reference database (nfpa_refdb)
#                                  and the JSON form of Variants (nfpa_json)
#   lib/libnfpa.so*                the C interface (nfpa_c), with include/nfpa/nfpa.h
#   include/nfpa/...               the public headers (cmake/public_headers.cmake), in their
#                                  folders (nfpa/component/nfpa.h ...), and nfpa/version.h; a host
#                                  includes <nfpa/...> from include/, its only include folder
#   lib/cmake/nfpa/                find_package(nfpa): the targets nfpa::nfpa and nfpa::nfpa_c
#   lib/pkgconfig/nfpa.pc          the C interface for pkg-config
#   share/doc/nfpa/examples/       the C and Python examples, and the JSON inputs they take
#   share/nfpa/refdb/              the reference database's sources, as the build embeds them
#   share/man/man1/nfpa.1.gz       the tool's manual page, made from its --help-all
# The HTTP service's libraries (Boost.Beast, prometheus-cpp) are the tool's alone: nfpa::nfpa
# neither links nor needs them.
# Each file belongs to one of two components, which the Debian packages follow
# (cmake/package.cmake): runtime, what runs (the tool, its manual page, libnfpa.so.1, the
# reference database's sources), and dev, what builds a host (headers, static libraries, the
# link libnfpa.so, CMake and pkg-config files, the examples).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NFPA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/nfpa)
set(NFPA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/nfpa)

# Every installed header is found from include/ as <nfpa/...>: the public headers' installed
# copies include one another so (cmake/public_headers.cmake), as nfpa/version.h and nfpa/nfpa.h
# are included.
target_include_directories(nfpa_core PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(nfpa_version INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# nfpa::nfpa: the C++ library as one target, over the static libraries it is made of.
add_library(nfpa_cxx INTERFACE)
target_link_libraries(nfpa_cxx INTERFACE nfpa_core nfpa_refdb nfpa_json nfpa_version)
set_target_properties(nfpa_cxx PROPERTIES EXPORT_NAME nfpa)
add_library(nfpa::nfpa ALIAS nfpa_cxx)

install(TARGETS nfpa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# The manual page is the tool's own --help-all (the help of the tool and of every command, with
# their exit statuses and examples) and --version put in man's form by help2man, so that it never
# tells other commands or options than the tool takes.
find_program(NFPA_HELP2MAN help2man)
if(NOT NFPA_HELP2MAN)
  message(FATAL_ERROR "help2man is missing: run scripts/bootstrap.sh, which installs it for the "
                      "tool's manual page")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/nfpa.1.gz
  COMMAND ${NFPA_HELP2MAN} --no-info --section 1 --help-option=--help-all --output ${CMAKE_BINARY_DIR}/nfpa.1
          --name "invoice declarations of container shipment requests" $<TARGET_FILE:nfpa>
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/nfpa.1
  DEPENDS nfpa
  COMMENT "Writing the manual page nfpa.1.gz from nfpa --help-all")
add_custom_target(nfpa_man ALL DEPENDS ${CMAKE_BINARY_DIR}/nfpa.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/nfpa.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT runtime)
install(TARGETS nfpa_core nfpa_refdb nfpa_json nfpa_version nfpa_cxx EXPORT nfpaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

# The C interface: C callers include <nfpa/nfpa.h> from include/.
target_include_directories(nfpa_c PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# libnfpa.so.1 is what a program that links it runs with; the link libnfpa.so, what builds one.
install(TARGETS nfpa_c EXPORT nfpaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES include/nfpa/nfpa.h DESTINATION ${NFPA_INSTALL_INCLUDEDIR} COMPONENT dev)
# The prefix is found from where nfpa.pc lies, so one file serves the package's /usr and any
# cmake --install --prefix.
file(RELATIVE_PATH NFPA_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" NFPA_PC_PREFIX "${NFPA_PC_PREFIX}")
configure_file(cmake/nfpa.pc.in ${CMAKE_BINARY_DIR}/nfpa.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/nfpa.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
install(FILES examples/c/reading.c examples/python/nfpa.py tools/nfpa/examples/declaration.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
include(cmake/public_headers.cmake)
nfpa_public_headers(${CMAKE_BINARY_DIR}/public_headers)
foreach(header IN LISTS NFPA_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_BINARY_DIR}/public_headers/nfpa/${header}
          DESTINATION ${NFPA_INSTALL_INCLUDEDIR}/${folder} COMPONENT dev)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/generated/nfpa/version.h DESTINATION ${NFPA_INSTALL_INCLUDEDIR}
        COMPONENT dev)
install(DIRECTORY refdb/ DESTINATION ${CMAKE_INSTALL_DATADIR}/nfpa/refdb COMPONENT runtime
        PATTERN "__pycache__" EXCLUDE)

install(EXPORT nfpaTargets NAMESPACE nfpa:: DESTINATION ${NFPA_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(cmake/nfpaConfig.cmake.in ${CMAKE_BINARY_DIR}/nfpaConfig.cmake
                              INSTALL_DESTINATION ${NFPA_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/nfpaConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/nfpaConfig.cmake ${CMAKE_BINARY_DIR}/nfpaConfigVersion.cmake
        DESTINATION ${NFPA_INSTALL_CMAKEDIR} COMPONENT dev)
