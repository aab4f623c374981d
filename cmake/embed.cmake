# nfpa_embed_files(OUTPUT file...) writes a C++ source that defines
#   nfpa::refdb::embeddedFiles(): span of {file name, contents}
# The contents become raw string literals, split in chunks to stay far below compiler limits.
function(nfpa_embed_files output)
  set(inputs ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DROOT=${CMAKE_SOURCE_DIR}/refdb "-DINPUTS=${inputs}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
    COMMENT "Embedding reference database sources"
    VERBATIM)
endfunction()
