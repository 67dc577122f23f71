# make uninstall: removes the files an install of this build to SCORIX_PREFIX puts in place, under
# DESTDIR when it is set; then, in a staging folder (DESTDIR), the folders the install left empty.
# The files are those of an install of the same build into a private folder, so the list is exact
# whatever installs have run since. Takes SCORIX_BUILD, the build folder, and SCORIX_PREFIX.
get_filename_component(build "${SCORIX_BUILD}" ABSOLUTE)
set(stage "${build}/uninstall-list")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${build} --prefix ${SCORIX_PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Cannot list what make install puts in place")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")

set(root "$ENV{DESTDIR}")
string(REGEX REPLACE "/+$" "" root "${root}")
set(dirs "")
foreach(relative IN LISTS files)
  set(file "${root}/${relative}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  while(NOT dir STREQUAL root AND NOT dir STREQUAL "/" AND NOT dir STREQUAL "")
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()

# Scorix's own folders go when empty; in a staging folder every folder the install made is its own.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)  # deepest first, so a folder is looked at after the folders in it
foreach(dir IN LISTS dirs)
  if(root STREQUAL "" AND NOT dir MATCHES "/share/(scorix|doc/scorix)(/|$)")
    continue()
  endif()
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
