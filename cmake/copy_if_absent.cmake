# cmake -DSOURCE=... -DTARGET=... -P copy_if_absent.cmake
# Copies SOURCE to TARGET unless TARGET exists (a file or a link of the user's).
if(NOT EXISTS "${TARGET}" AND NOT IS_SYMLINK "${TARGET}")
  get_filename_component(folder "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
