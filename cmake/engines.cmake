# nfpa_engine_list(OUTPUT) writes a C++ source that defines
#   nfpa::drivers::builtInEngines(): the engine of every folder under src/drivers/
# Each folder src/drivers/NAME/ is one database engine and defines
#   nfpa::drivers::NAME::Engine engine();   (see drivers/driver.h)
# so adding an engine is adding its folder: the list is made again when a folder appears.
#
# Why a generated list rather than a registration object in each engine's source: the library
# is static, and a linker takes from a static library only the object files that something
# references. Nothing references a registration object, so the tool, the tests and the
# benchmark would each lose the engine without a word (or keep it only by the accident of
# some other reference). Whole-archive linking or an object library would hold only for the
# executables that remember to link that way. Here the registry's own source calls every
# engine's engine() through this list, an ordinary reference that keeps the engine in every
# program that links nfpa_core, and registration happens when the registry is first used
# instead of during static initialisation, whose order across files is unspecified.
function(nfpa_engine_list output)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/drivers/*)
  set(declarations "")
  set(calls "")
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY ${entry})
      continue()
    endif()
    get_filename_component(name ${entry} NAME)
    if(NOT name MATCHES "^[a-z_][a-z0-9_]*$")
      message(FATAL_ERROR "src/drivers/${name}: an engine folder is named as its C++ namespace "
                          "(lower-case letters, digits and '_')")
    endif()
    string(APPEND declarations "namespace ${name} {\nEngine engine();\n}\n")
    string(APPEND calls "      ${name}::engine(),\n")
  endforeach()
  set(body "// Generated from the folders of src/drivers/ by cmake/engines.cmake. Do not edit.\n")
  string(APPEND body "#include \"drivers/driver.h\"\n\nnamespace nfpa::drivers {\n\n")
  string(APPEND body "${declarations}\n")
  string(APPEND body "std::vector<Engine> builtInEngines() {\n  return {\n${calls}  };\n}\n\n")
  string(APPEND body "}  // namespace nfpa::drivers\n")
  # Written only when it changes, so that a new configuration rebuilds nothing needlessly.
  file(CONFIGURE OUTPUT ${output} CONTENT "${body}" @ONLY)
endfunction()
