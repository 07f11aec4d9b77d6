# The production's data pipeline. Every generated file of the production is
# declared with tavolen_add_asset from the folder of the tool that makes it;
# data/CMakeLists.txt (added last) packs the generated tree into dunor3.tdf.
#
#   tavolen_add_asset(OUTPUT <path with forward slashes, e.g. fons/fons1.jpg>
#                     COMMAND <program and arguments>   (@OUT@ = the output file)
#                     DEPENDS <targets and source files>
#                     [BESIDE])                          (next to the archive, not in it)
#
# Generated files live in the build tree only: ${TAVOLEN_DATA_DIR} holds the
# tree that is packed, ${TAVOLEN_RUN_DIR} the folder the production plays from.
set(TAVOLEN_DATA_DIR ${CMAKE_BINARY_DIR}/assets)
set(TAVOLEN_RUN_DIR ${CMAKE_BINARY_DIR}/run)

function(tavolen_add_asset)
  cmake_parse_arguments(ASSET "BESIDE" "OUTPUT" "COMMAND;DEPENDS" ${ARGN})
  if(NOT ASSET_OUTPUT OR NOT ASSET_COMMAND)
    message(FATAL_ERROR "tavolen_add_asset needs OUTPUT and COMMAND")
  endif()
  if(ASSET_BESIDE)
    set(output ${TAVOLEN_RUN_DIR}/${ASSET_OUTPUT})
    set(list_name TAVOLEN_BESIDE_ASSETS)
  else()
    set(output ${TAVOLEN_DATA_DIR}/${ASSET_OUTPUT})
    set(list_name TAVOLEN_ASSETS)
    set_property(GLOBAL APPEND PROPERTY TAVOLEN_ASSET_NAMES ${ASSET_OUTPUT})
  endif()
  string(REPLACE "@OUT@" "${output}" command "${ASSET_COMMAND}")
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${command}
    DEPENDS ${ASSET_DEPENDS}
    COMMENT "Making ${ASSET_OUTPUT}"
    VERBATIM)
  # A target per asset, so that the packing step in another folder can wait for it.
  string(MAKE_C_IDENTIFIER "asset_${ASSET_OUTPUT}" target)
  add_custom_target(${target} DEPENDS ${output})
  set_property(GLOBAL APPEND PROPERTY ${list_name} ${output})
  set_property(GLOBAL APPEND PROPERTY TAVOLEN_ASSET_TARGETS ${target})
  # One line per asset for the determinism test: where it goes, then the
  # command's words, separated by tabs, with @OUT@ left for the test to fill.
  if(ASSET_BESIDE)
    set(place "beside")
  else()
    set(place "archive")
  endif()
  string(JOIN "\t" words ${ASSET_COMMAND})
  set_property(GLOBAL APPEND_STRING PROPERTY TAVOLEN_ASSET_MANIFEST "${place}\t${ASSET_OUTPUT}\t${words}\n")
endfunction()
