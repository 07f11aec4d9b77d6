# What each folder links, for the layer check (cmake/check_layers.cmake): the
# folders whose libraries a folder's targets link, directly or through what
# those pass on (PUBLIC and INTERFACE links; a PRIVATE link of a library stays
# its own), and the outside libraries its targets link directly.
#
#   tavolen_write_layer_links(<file> <folder>...)
#
# Writes <file> as a CMake script that sets FOLDERS, LINKS_<folder> and
# THIRD_<folder> (the outside libraries' names as the build writes them, such
# as PkgConfig::SDL2 or PNG::PNG). Call it once every folder has declared its
# targets.

# Every target declared in `dir` and the folders below it.
function(tavolen_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tavolen_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The link items of `target` that reach those who link it: its INTERFACE links
# without the ones marked link-only (a PRIVATE link of a static library).
function(tavolen_passed_on target out)
  get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  set(passed)
  foreach(item ${items})
    if(item AND NOT item MATCHES "^\\$<LINK_ONLY:")
      list(APPEND passed ${item})
    endif()
  endforeach()
  set(${out} ${passed} PARENT_SCOPE)
endfunction()

function(tavolen_write_layer_links file)
  set(folders ${ARGN})
  foreach(folder ${folders})
    tavolen_targets_below(${CMAKE_SOURCE_DIR}/${folder} targets)
    foreach(target ${targets})
      set(folder_of_${target} ${folder})
    endforeach()
    set(targets_${folder} ${targets})
  endforeach()

  set(text "# Written by cmake/layer_links.cmake from the build's links.\nset(FOLDERS ${folders})\n")
  foreach(folder ${folders})
    set(links)
    set(third)
    set(queue)
    foreach(target ${targets_${folder}})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(direct ${target} LINK_LIBRARIES)
      endif()
      foreach(item ${direct})
        if(NOT item)
          continue()
        elseif(DEFINED folder_of_${item})
          list(APPEND queue ${item})
        else()
          list(APPEND third ${item})
        endif()
      endforeach()
    endforeach()
    # Follow what the linked libraries of our folders pass on.
    set(seen)
    list(LENGTH queue left)
    while(left GREATER 0)
      list(POP_FRONT queue item)
      list(LENGTH queue left)
      if(NOT item OR item IN_LIST seen OR NOT DEFINED folder_of_${item})
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND links ${folder_of_${item}})
      tavolen_passed_on(${item} passed)
      list(APPEND queue ${passed})
      list(LENGTH queue left)
    endwhile()
    list(REMOVE_DUPLICATES links)
    list(REMOVE_ITEM links ${folder})
    list(REMOVE_DUPLICATES third)
    list(SORT links)
    list(SORT third)
    string(APPEND text "set(LINKS_${folder} ${links})\nset(THIRD_${folder} ${third})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
