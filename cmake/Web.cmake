# The web build: the same engine, game and autoplayer for WebAssembly and WebGL 2, on libraries that
# scripts/build-web-deps builds from Debian's sources into BRUMBLET_WEB_DEPS. Included by the top
# CMakeLists.txt when the toolchain is emscripten's (emcmake).
set(BRUMBLET_WEB_DEPS "${CMAKE_SOURCE_DIR}/build-web/deps" CACHE PATH "Prefix of the libraries built for the web")
if(NOT EXISTS "${BRUMBLET_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "no web libraries in ${BRUMBLET_WEB_DEPS}: run scripts/build-web-deps first")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${BRUMBLET_WEB_DEPS}")
list(PREPEND CMAKE_PREFIX_PATH "${BRUMBLET_WEB_DEPS}")
# Only the web libraries' pkg-config files, never the desktop's.
set(ENV{PKG_CONFIG_LIBDIR} "${BRUMBLET_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
find_path(RECAST_INCLUDE Recast.h PATH_SUFFIXES recastnavigation REQUIRED)

# Header-only libraries come from the desktop's -dev packages, each seen through a link of its own,
# so that the host's C library headers stay out of the wasm build.
set(HOST_HEADERS "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${HOST_HEADERS}")
foreach(dir fmt nlohmann glm CLI)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: scripts/setup installs it")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${HOST_HEADERS}/${dir}" SYMBOLIC)
endforeach()
set(STB_INCLUDE /usr/include/stb)
add_library(brumblet_web_headers INTERFACE)
target_include_directories(brumblet_web_headers SYSTEM INTERFACE "${HOST_HEADERS}")
target_compile_definitions(brumblet_web_headers INTERFACE FMT_HEADER_ONLY)

set(ENGINE_PUBLIC_LIBS brumblet_web_headers)
set(ENGINE_PRIVATE_LIBS PkgConfig::SDL2 PkgConfig::BULLET PkgConfig::SQLITE3 PNG::PNG JPEG::JPEG ZLIB::ZLIB
    ${RECAST_LIB} ${DETOUR_LIB} ${DETOUR_CROWD_LIB})

# Component types register themselves from static initialisers, so whole archives are linked, as
# on the desktop; CMake knows no such feature for emscripten, but its linker has the flag.
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

# Bad data files and command lines are refused by catching what the parsers throw; routines hand
# over to each other by tail calls.
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine -Wno-dollar-in-identifier-extension)
add_link_options(-fexceptions -mtail-call)
# clang 14 crashes optimising this file at -O2; it is no hot path.
set_source_files_properties(game/player/Control.cpp PROPERTIES COMPILE_OPTIONS -Os)

function(brumblet_web_executables)
  set(common -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB -sTOTAL_STACK=1MB -lopenal -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0
      "-sEXPORTED_RUNTIME_METHODS=['ccall','cwrap']" -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
  file(GLOB_RECURSE data_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/*")
  set(font_dir /usr/share/fonts/truetype/dejavu)

  # The page's game: data and fonts packed beside it, saves on IndexedDB.
  add_executable(brumblet app/main.cpp)
  brumblet_link_runtime(brumblet)
  target_link_libraries(brumblet PRIVATE brumblet_autoplay)
  target_link_options(brumblet PRIVATE ${common} -sENVIRONMENT=web -lidbfs.js
    "--pre-js=${CMAKE_SOURCE_DIR}/engine/app/web/persist.js"
    "--preload-file=${CMAKE_SOURCE_DIR}/data@/data"
    "--preload-file=${font_dir}/DejaVuSans.ttf@/data/fonts/DejaVuSans.ttf"
    "--preload-file=${font_dir}/DejaVuSans-Bold.ttf@/data/fonts/DejaVuSans-Bold.ttf")
  set_property(TARGET brumblet APPEND PROPERTY LINK_DEPENDS ${data_files}
    "${CMAKE_SOURCE_DIR}/engine/app/web/persist.js")

  # The same game under Node for tests: the real file system, an exit code, no page.
  add_executable(brumblet_node app/main.cpp)
  brumblet_link_runtime(brumblet_node)
  target_link_libraries(brumblet_node PRIVATE brumblet_autoplay)
  target_link_options(brumblet_node PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
endfunction()
