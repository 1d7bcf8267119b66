# Installs the build into a staging folder (as a package build does with DESTDIR), checks that
# every part is in its place, and runs the installed game from elsewhere: it must use the data it
# was installed with, so a scene only the staged copy has must load.
#   cmake -DBUILD=... -DSTAGE=... -DPREFIX=... -DBINDIR=... -DDATADIR=... -P InstallTest.cmake
file(REMOVE_RECURSE "${STAGE}")
set(ENV{DESTDIR} "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(root "${STAGE}${PREFIX}")
foreach(part
    "${BINDIR}/brumblet"
    "${DATADIR}/brumblet/settings.json"
    "${DATADIR}/brumblet/scenes/menu.json"
    "${DATADIR}/brumblet/scenes/suburbScene.json"
    "${DATADIR}/brumblet/resources/SettingsPanel.json"
    "${DATADIR}/applications/brumblet.desktop"
    "${DATADIR}/icons/hicolor/scalable/apps/brumblet.svg")
  if(NOT EXISTS "${root}/${part}")
    message(FATAL_ERROR "not installed: ${part}")
  endif()
endforeach()
file(READ "${root}/${DATADIR}/applications/brumblet.desktop" entry)
foreach(line "Exec=brumblet" "Icon=brumblet" "Type=Application")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the desktop entry has no ${line}")
  endif()
endforeach()

# A scene only the installed copy has.
file(WRITE "${root}/${DATADIR}/brumblet/scenes/installedProbe.json"
  "{\"objects\": [{\"name\": \"OnlyInTheInstall\"}]}\n")
set(home "${STAGE}/home")
file(MAKE_DIRECTORY "${home}")
execute_process(
  COMMAND "${root}/${BINDIR}/brumblet" --headless --frames 3 --scene installedProbe
          --save-dir "${home}/save" --config-dir "${home}/config"
  WORKING_DIRECTORY "${home}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "summary frames=3 .*objects=1 ")
  message(FATAL_ERROR "the installed game did not run on its own data (${rc}):\n${out}\n${err}")
endif()
message(STATUS "installed and ran: ${out}")
file(REMOVE_RECURSE "${STAGE}")
