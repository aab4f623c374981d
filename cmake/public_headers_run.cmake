# Script mode: -DROOT=src folder -DOUTPUT_DIR=folder of the copies -DHEADERS=a.h;b/c.h
# Writes OUTPUT_DIR/<header> for each header under ROOT, with each quoted include of a listed
# header written <nfpa/...> (cmake/public_headers.cmake says why). A quoted include of any
# other header is an error: the installed copy could not find it.
cmake_minimum_required(VERSION 3.25)
foreach(header IN LISTS HEADERS)
  file(STRINGS ${ROOT}/${header} included REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS included)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" name "${line}")
    if(NOT name IN_LIST HEADERS)
      message(FATAL_ERROR "src/${header} includes \"${name}\", which is no public header "
                          "(cmake/public_headers.cmake)")
    endif()
  endforeach()
  file(READ ${ROOT}/${header} text)
  string(REGEX REPLACE "(#[ \t]*include[ \t]*)\"([^\"]*)\"" "\\1<nfpa/\\2>" text "${text}")
  file(WRITE ${OUTPUT_DIR}/${header} "${text}")
endforeach()
