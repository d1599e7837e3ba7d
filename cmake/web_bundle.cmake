cmake_minimum_required(VERSION 3.25)
# Builds the web interface and compiles it into a GResource source file, so
# that every build of the program embeds the real page.
#   cmake -DWEB_DIR=… -DOUT_C=… -DNPM=… -DGLIB_COMPILE_RESOURCES=… -P web_bundle.cmake
# The file list is taken from web/dist after the build: chunk names carry
# content hashes, so it cannot be known when CMake configures.

set(lock "${WEB_DIR}/package-lock.json")
set(stamp "${WEB_DIR}/node_modules/.velmaro-lock")
set(fresh FALSE)
if(EXISTS "${stamp}")
  file(SHA256 "${lock}" lock_hash)
  file(SHA256 "${stamp}" stamp_hash)
  if(lock_hash STREQUAL stamp_hash)
    set(fresh TRUE)
  endif()
endif()
if(NOT fresh)
  message(STATUS "web: installing packages (npm ci)")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                  WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "web: npm ci failed (${rc})")
  endif()
  file(COPY_FILE "${lock}" "${stamp}")
endif()

execute_process(COMMAND "${NPM}" run --silent build
                WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "web: the page did not build (npm run build: ${rc})")
endif()

set(dist "${WEB_DIR}/dist")
file(GLOB_RECURSE files LIST_DIRECTORIES FALSE RELATIVE "${dist}" "${dist}/*")
# Vite's build manifest (.vite/) serves the size check, not the page.
list(FILTER files EXCLUDE REGEX "^\\.vite/")
list(SORT files)
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "web: ${dist} holds no index.html after the build")
endif()
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/kestranelabs/velmaro/web\">\n")
foreach(f IN LISTS files)
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
set(xml_file "${OUT_C}.xml")
file(WRITE "${xml_file}" "${xml}")

execute_process(COMMAND "${GLIB_COMPILE_RESOURCES}" "--sourcedir=${dist}" --generate-source
                        --c-name velmaro_web "--target=${OUT_C}" "${xml_file}"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "web: glib-compile-resources failed (${rc})")
endif()
