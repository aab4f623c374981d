# The list of public headers (cmake/public_headers.cmake) is closed: each listed header exists
# and includes only listed headers ("db/matrices.h"), the standard library (<string>, <stdint.h>)
# and the headers of the packages that find_package(nfpa) finds for its host
# (cmake/nfpaConfig.cmake.in), never another header of src/ nor one of a package the installed
# component does not bring (prometheus-cpp, Boost); nothing of the HTTP service, the host
# library or the C interface's implementation is listed. The C interface's header and
# nfpa/version.h, installed beside them, include the standard library alone.
#   cmake -DSOURCE_DIR=... -P public_headers.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/public_headers.cmake)

# Each dependency's headers, by the package find_dependency names; a package the config file
# does not find gives none.
set(package_headers
    "nlohmann_json:nlohmann/"
    "fmt:fmt/"
    "SQLite3:sqlite3.h"
    "ODBC:sql.h;ODBC:sqlext.h;ODBC:sqltypes.h"
    "utf8cpp:utf8.h;utf8cpp:utf8/;utf8cpp:utf8cpp/"
    "simdjson:simdjson.h")
file(READ ${SOURCE_DIR}/cmake/nfpaConfig.cmake.in config)
set(third_party)
foreach(entry IN LISTS package_headers)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 prefix)
  if(config MATCHES "find_dependency\\(${package}[ )]")
    list(APPEND third_party ${prefix})
  endif()
endforeach()
# The C library's headers the C++ standard library carries too (<cstdint> is <stdint.h>).
set(c_headers assert.h limits.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h)

set(errors)
# check(FILE NAME QUOTED_ALLOWED): every include of FILE (named NAME in messages).
function(check file name quoted_allowed)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(included ${CMAKE_MATCH_1})
      if(NOT quoted_allowed OR NOT included IN_LIST NFPA_PUBLIC_HEADERS)
        list(APPEND errors "${name} includes \"${included}\", which is no public header")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
      set(included ${CMAKE_MATCH_1})
      set(known OFF)
      if(NOT included MATCHES "[./]" OR included IN_LIST c_headers)
        set(known ON)  # the standard library
      endif()
      foreach(prefix IN LISTS third_party)
        string(FIND "${included}" "${prefix}" at)
        if(at EQUAL 0)
          set(known ON)
        endif()
      endforeach()
      if(NOT known)
        string(CONCAT error "${name} includes <${included}>, neither the standard library's nor "
                            "a header of a package find_package(nfpa) finds")
        list(APPEND errors "${error}")
      endif()
    else()
      list(APPEND errors "${name}: an include this check cannot read: ${line}")
    endif()
  endforeach()
  set(errors ${errors} PARENT_SCOPE)
endfunction()

list(LENGTH NFPA_PUBLIC_HEADERS count)
if(count EQUAL 0)
  message(FATAL_ERROR "cmake/public_headers.cmake lists no header")
endif()
foreach(header IN LISTS NFPA_PUBLIC_HEADERS)
  if(header MATCHES "^(service|host|capi)/")
    list(APPEND errors "src/${header} is listed, but nothing of src/${CMAKE_MATCH_1}/ is public")
  elseif(NOT EXISTS ${SOURCE_DIR}/src/${header})
    list(APPEND errors "src/${header} is listed but does not exist")
  else()
    check(${SOURCE_DIR}/src/${header} src/${header} ON)
  endif()
endforeach()
check(${SOURCE_DIR}/include/nfpa/nfpa.h include/nfpa/nfpa.h OFF)
check(${SOURCE_DIR}/cmake/version.h.in nfpa/version.h OFF)

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "the public headers are not closed:\n  ${text}")
endif()
message(STATUS "${count} public headers, closed over the standard library and ${third_party}")
