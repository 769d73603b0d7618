# cmake -DDIR=<folder> -DOUT=<file> -P asset-digest.cmake
# Writes OUT as the list of the files below DIR with their SHA-256, and rewrites it only when
# that list differs, so that what depends on OUT is rebuilt only when a file's name or bytes
# changed (a new time stamp alone changes nothing).
if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "no folder ${DIR}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT files)
set(text "")
foreach(f IN LISTS files)
  file(SHA256 "${DIR}/${f}" hash)
  string(APPEND text "${hash}  ${f}\n")
endforeach()
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
