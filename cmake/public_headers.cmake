# The public headers: what a C++ host needs to use the class NFPA and its method table, and the
# installed libraries' API (cmake/install.cmake installs nfpa_core, nfpa_refdb and nfpa_json),
# named by their path under src/. This list is the only place they are named: the install rules,
# the installed copies and the test install.public_headers (tests/install/public_headers.cmake,
# which checks that the list is closed: a listed header includes only listed headers, the
# standard library and the headers of the packages find_package(nfpa) finds) all read it.
#   component/nfpa.h        the class NFPA, the method table (findMethod, MethodDescription)
#   ado/ado.h               Connection, the facade a host opens the database with
#   platform/errors.h       nfpa::Error, what Connection::Open and the facade raise
#   refdb/refdb.h           the reference database's builder (nfpa_refdb)
#   json/*.h                calls as JSON (nfpa_json)
#   the rest                what those include
# Besides these, include/nfpa/ holds the C interface's nfpa/nfpa.h and the generated
# nfpa/version.h. Nothing of the HTTP service (src/service/), the host library (src/host/) or
# the C interface's implementation (src/capi/) is public.
set(NFPA_PUBLIC_HEADERS
    component/nfpa.h
    db/matrices.h
    platform/automation.h
    platform/errors.h
    platform/variant.h
    ado/ado.h
    drivers/driver.h
    drivers/procedure_call.h
    drivers/rows.h
    refdb/refdb.h
    json/call.h
    json/quick_input.h
    json/variant.h)

# How the installed headers find one another. In the sources, headers include one another from
# the root of src/ ("db/matrices.h"); installed, they lie under include/nfpa/ and a host's only
# include folder is include/, so that every project header is reached as <nfpa/...> and none of
# their short names (db/, platform/, json/) can meet a host's own. Rather than move the public
# headers out of src/ and change the include of every source that uses them, the build writes a
# copy of each with its project includes written <nfpa/db/matrices.h>
# (cmake/public_headers_run.cmake; nothing else of the file changes), and the copies are
# installed. The sources keep their short includes; a quoted include of a header outside the list
# stops the build there.
#
# nfpa_public_headers(OUTPUT_DIR): the target nfpa_public_headers writes OUTPUT_DIR/nfpa/<path>
# for each listed header; the list of the files, as installed under include/, is
# OUTPUT_DIR/installed.txt.
function(nfpa_public_headers output_dir)
  set(sources)
  set(outputs)
  foreach(header IN LISTS NFPA_PUBLIC_HEADERS)
    list(APPEND sources ${CMAKE_SOURCE_DIR}/src/${header})
    list(APPEND outputs ${output_dir}/nfpa/${header})
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/src -DOUTPUT_DIR=${output_dir}/nfpa
            "-DHEADERS=${NFPA_PUBLIC_HEADERS}" -P ${CMAKE_SOURCE_DIR}/cmake/public_headers_run.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/public_headers_run.cmake
            ${CMAKE_SOURCE_DIR}/cmake/public_headers.cmake
    COMMENT "Writing the installed copies of the public headers"
    VERBATIM)
  add_custom_target(nfpa_public_headers ALL DEPENDS ${outputs})
  list(TRANSFORM NFPA_PUBLIC_HEADERS PREPEND nfpa/ OUTPUT_VARIABLE installed)
  list(APPEND installed nfpa/nfpa.h nfpa/version.h)
  list(SORT installed)
  list(JOIN installed "\n" installed)
  file(WRITE ${output_dir}/installed.txt.tmp "${installed}\n")
  file(COPY_FILE ${output_dir}/installed.txt.tmp ${output_dir}/installed.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${output_dir}/installed.txt.tmp)
endfunction()
