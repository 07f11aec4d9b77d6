# Checks that each folder includes only what it links: a file in a folder
# includes ("folder/...") its own folder and the folders whose libraries its
# targets link (cmake/layer_links.cmake derives them from the build), never
# tests/; a header of an outside library (<SDL.h>, <png.h>, ...) only where a
# target of the folder links that library; and only the platform folder (and
# the setup library's toolkit code) includes the system's process, thread and
# library headers. Names are compared without case in one way
# (NAME_EqualIgnoringCase, platform/names.h), so strcasecmp and strncasecmp
# appear nowhere.
#
#   cmake -DROOT=<source dir> -DLINKS_FILE=<file written by layer_links.cmake> -P check_layers.cmake
#   cmake -DROOT=<source dir> -DFOLDERS="low;high" -DLINKS_high=low
#         [-DTHIRD_low=PkgConfig::SDL2] [-DSYSTEM_FOLDERS="low"] -P check_layers.cmake
#
# Prints one line per fault and fails when there is any; prints what each
# folder links and the number of includes checked when there is none.

cmake_minimum_required(VERSION 3.25)

if(LINKS_FILE)
  include(${LINKS_FILE})
endif()
if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR (-DLINKS_FILE=FILE | -DFOLDERS=a;b -DLINKS_b=a) -P check_layers.cmake")
endif()
if(NOT DEFINED SYSTEM_FOLDERS)
  set(SYSTEM_FOLDERS platform setup)
endif()

# Headers of the system's processes, threads and run-time loading: the platform's.
set(system_header_pattern "^(GL/|dlfcn\\.h|unistd\\.h|pthread\\.h|spawn\\.h|sys/|windows\\.h)")
# Headers of outside libraries, each with the pattern of the link names that
# bring the library (as the build writes them).
set(libraries SDL X11 FLTK openmpt sndfile PNG JPEG freetype)
set(header_SDL "^SDL")
set(link_SDL "SDL2")
set(header_X11 "^X11/")
set(link_X11 "X11")
set(header_FLTK "^FL/")
set(link_FLTK "fltk")
set(header_openmpt "^libopenmpt/")
set(link_openmpt "OPENMPT")
set(header_sndfile "^sndfile\\.h$")
set(link_sndfile "SNDFILE")
set(header_PNG "^png\\.h$")
set(link_PNG "PNG")
set(header_JPEG "^jpeglib\\.h$")
set(link_JPEG "JPEG")
set(header_freetype "^(ft2build\\.h|freetype/)")
set(link_freetype "FREETYPE")

# The outside library whose header `header` is, or "" when it is none of them.
function(library_of header out)
  set(${out} "" PARENT_SCOPE)
  foreach(library ${libraries})
    if(header MATCHES "${header_${library}}")
      set(${out} ${library} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Whether `folder` links `library` (one of its link names matches).
function(links_library folder library out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(item ${THIRD_${folder}})
    string(TOUPPER "${item}" upper)
    string(TOUPPER "${link_${library}}" wanted)
    if(upper MATCHES "${wanted}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(faults "")
set(checked 0)
foreach(folder IN LISTS FOLDERS)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.c)
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_.-]+)/")
        set(target ${CMAKE_MATCH_1})
        math(EXPR checked "${checked} + 1")
        if(NOT target IN_LIST FOLDERS)
          list(APPEND faults "${file}:${number}: includes ${target}/, which is not a layer")
        elseif(NOT target STREQUAL folder AND NOT target IN_LIST LINKS_${folder})
          list(APPEND faults "${file}:${number}: includes ${target}/, which ${folder}/ does not link")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        math(EXPR checked "${checked} + 1")
        library_of(${header} library)
        if(library)
          links_library(${folder} ${library} linked)
          if(NOT linked)
            list(APPEND faults "${file}:${number}: includes <${header}> of ${library}, which ${folder}/ does not link")
          endif()
        elseif(header MATCHES "${system_header_pattern}" AND NOT folder IN_LIST SYSTEM_FOLDERS)
          list(APPEND faults "${file}:${number}: includes <${header}>, which only platform/ may use")
        endif()
      endif()
      if(line MATCHES "(^|[^A-Za-z0-9_])str(n)?casecmp[ \t]*\\(")
        list(APPEND faults "${file}:${number}: compares names with str${CMAKE_MATCH_2}casecmp, not NAME_EqualIgnoringCase")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message("${fault}")
  endforeach()
  message(FATAL_ERROR "${count} fault(s) against the links")
endif()
foreach(folder IN LISTS FOLDERS)
  string(REPLACE ";" " " links "${LINKS_${folder}}")
  message("${folder}/ links: ${links}")
endforeach()
message("${checked} includes checked, each within what its folder links")
