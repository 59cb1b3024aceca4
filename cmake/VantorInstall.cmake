# Installing Vantor: `cmake --install build [--prefix P]` puts the programs in
# bin/, the bundled productions in share/vantor/demos, the manual pages, the
# bash completion and the package documents in their places (GNUInstallDirs);
# `cpack -G DEB` (in the build folder) makes a Debian package of the same.
#
# Every installed program finds what it needs relative to its own place:
# vantor-render-video runs the vantor beside it, and vantor-play (tools/play)
# gets the path from bin/ to share/vantor written into it here. The programs
# in the build folder keep working as they are.

set(VANTOR_PROGRAMS vantor vantor-check vantor-expr vantor-scene vantor-remote vantor-fontgen vantor-studio)
set(VANTOR_SCRIPTS vantor-render-video vantor-play)
set(VANTOR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantor)
# Installing and packaging take the build as it is and build nothing (build
# first): a package made while tests run must not link programs again under
# them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS ${VANTOR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/render-video DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME vantor-render-video)

# vantor-play is tools/play with `installed_data` set.
file(RELATIVE_PATH _data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/vantor)
file(READ ${CMAKE_SOURCE_DIR}/tools/play _play)
string(REPLACE "\ninstalled_data=\"\"\n" "\ninstalled_data=\"${_data_from_bin}\"\n" _installed_play "${_play}")
if(_installed_play STREQUAL _play)
  message(FATAL_ERROR "tools/play has no line installed_data=\"\" to fill in")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/install/vantor-play "${_installed_play}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/play)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/vantor-play DESTINATION ${CMAKE_INSTALL_BINDIR})

# The bundled productions, without the programs that made their assets.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demos/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor/demos
        PATTERN "*.sh" EXCLUDE PATTERN "*.py" EXCLUDE)

# Manual pages (docs/man), compressed as Debian wants them; `man` reads
# them either way.
file(GLOB VANTOR_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
set(_compressed)
foreach(page ${VANTOR_MAN_PAGES})
  get_filename_component(_name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" _section ${_name})
  set(_gz ${CMAKE_BINARY_DIR}/install/man/${_name}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/install/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${page} ${_gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND _compressed ${_gz})
  install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
endforeach()

# The package's documents: the copyright notice and the changelog.
set(_changelog ${CMAKE_BINARY_DIR}/install/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/docs/package/changelog ${_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/package/changelog VERBATIM)
add_custom_target(vantor_install_files ALL DEPENDS ${_compressed} ${_changelog})
install(FILES ${CMAKE_SOURCE_DIR}/docs/package/copyright ${_changelog} DESTINATION ${VANTOR_DOC_DIR})

# Bash completion: one file serves every program; bash-completion looks a
# command's file up by its name.
foreach(program ${VANTOR_PROGRAMS} ${VANTOR_SCRIPTS})
  install(FILES ${CMAKE_SOURCE_DIR}/tools/completion/vantor.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The Debian package. Its Depends come from the programs' libraries
# (dpkg-shlibdeps) and from what the scripts run.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantor developers <vantor-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time demo engine playing scripted OpenGL productions")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vantor plays a scripted audiovisual production (a demo) in an OpenGL window,
in step with its music. Plain-text scripts describe a timeline of image
layers, 3D scenes, particles, post-processing effects and GLSL shaders,
animated by spline files and a small formula language. Productions can be
checked without a window (vantor-check) and rendered to MP4 videos
(vantor-render-video). Four example productions are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, xauth")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
