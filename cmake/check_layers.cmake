# Checks that the folders form layers: a file in a folder includes ("folder/...")
# only its own folder and folders before it in the layer order, never tests/,
# and only the platform folder (and the setup library's toolkit code) includes
# the system's window, thread and library headers. Names are compared without
# case in one way (NAME_EqualIgnoringCase, platform/names.h), so strcasecmp and
# strncasecmp appear nowhere.
#
#   cmake -DROOT=<source dir> -DFOLDERS="platform;setup;runtime;..."
#         [-DSYSTEM_FOLDERS="platform;setup"] -P check_layers.cmake
#
# Prints one line per fault and fails when there is any; prints the layer order
# and the number of includes checked when there is none.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=DIR -DFOLDERS=a;b;c -P check_layers.cmake")
endif()
if(NOT DEFINED SYSTEM_FOLDERS)
  set(SYSTEM_FOLDERS platform setup)
endif()

# Headers of the window system, threads and run-time loading: the platform's.
set(system_header_pattern "^(SDL|X11/|FL/|GL/|dlfcn\\.h|unistd\\.h|pthread\\.h|sys/|windows\\.h)")

set(faults "")
set(checked 0)
set(rank 0)
foreach(folder IN LISTS FOLDERS)
  set(rank_${folder} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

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
        if(NOT DEFINED rank_${target})
          list(APPEND faults "${file}:${number}: includes ${target}/, which is not a layer")
        elseif(rank_${target} GREATER rank_${folder})
          list(APPEND faults "${file}:${number}: includes ${target}/, a later layer than ${folder}/")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        math(EXPR checked "${checked} + 1")
        if(header MATCHES "${system_header_pattern}" AND NOT folder IN_LIST SYSTEM_FOLDERS)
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
  message(FATAL_ERROR "${count} fault(s) in the layer order")
endif()
string(REPLACE ";" " <- " order "${FOLDERS}")
message("layers: ${order}")
message("${checked} includes checked, none points to a later layer")
