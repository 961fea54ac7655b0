# make uninstall: removes what the last installation from a build folder installed, by
# its manifest (under DESTDIR, as it was installed), and then the folders the
# installations made (install_folders.txt, written by the rules of packaging.cmake) where
# they are empty, the deepest first.
#   DESTDIR=... cmake -DBUILD=build/release -P cmake/uninstall.cmake
set(manifest "${BUILD}/install_manifest.txt")
set(folder_list "${BUILD}/install_folders.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "${manifest}: nothing was installed from ${BUILD} (make install lists it there)")
endif()

file(STRINGS "${manifest}" files)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
file(REMOVE "${manifest}")

if(EXISTS "${folder_list}")
  file(STRINGS "${folder_list}" folders)
  # A folder's own path begins each path inside it, so in reverse order the inner ones
  # come first.
  list(SORT folders)
  list(REVERSE folders)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${folder}" OR IS_SYMLINK "${folder}")
      continue()
    endif()
    file(GLOB inside LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(inside)
      message(STATUS "Kept, not empty: ${folder}")
    else()
      message(STATUS "Removing: ${folder}")
      file(REMOVE_RECURSE "${folder}")
    endif()
  endforeach()
  file(REMOVE "${folder_list}")
endif()
