# The Debian package of the three programs: `cpack -G DEB` in a build folder writes
# miradesk_<version>_<arch>.deb. Only what install() rules name goes in: the programs,
# the win sound, the menu entry and its icon, the package's changelog and copyright, a
# manual page per program; no tests, benchmarks or static libraries.

set(CPACK_PACKAGE_NAME miradesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Miradesk")
set(CPACK_PACKAGE_CONTACT "Miradesk maintainers <maintainers@miradesk.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "desktop assistant for one-yuan share-lottery platforms")
set(CPACK_PACKAGE_DESCRIPTION
    "Miradesk logs in to the vendor's account service, keeps the user's platform
sub-accounts signed in, follows the period on sale of a goods item, charts
where the winning positions fell and buys shares by hand or by rules.

Miraboot brings an installation folder up to date from a signed update
manifest and starts Miradesk. Mirasim is a local simulator of the vendor
services and both platforms.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the programs link come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Qt loads at run time and no link shows: the media back end that plays win.wav
# (without the GStreamer plugins the player hangs while loading) and a font for the
# Chinese text of every window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt5multimedia5-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, \
fonts-wqy-microhei")

# The changelog and copyright go in compressed and uncompressed as Debian wants them;
# gzip -n keeps the package the same from one build to the next.
set(MIRA_DOC_DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog MIRA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT MIRA_CHANGELOG_TOP MATCHES "^miradesk \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/deb/changelog does not begin with version ${PROJECT_VERSION}: "
                      "add an entry for it")
endif()
find_program(MIRA_GZIP gzip REQUIRED)
set(MIRA_DOC_BUILD ${CMAKE_BINARY_DIR}/deb)
add_custom_command(OUTPUT ${MIRA_DOC_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRA_DOC_BUILD}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/deb/changelog ${MIRA_DOC_BUILD}
  COMMAND ${MIRA_GZIP} -9 -n -f ${MIRA_DOC_BUILD}/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/deb/changelog VERBATIM)

# A manual page per program, made from its --help and --version by help2man, so the
# page says what the program itself says. Without help2man the package has none
# (scripts/package-check needs it).
find_program(MIRA_HELP2MAN help2man)
set(MIRA_MAN_PAGES)
if(MIRA_HELP2MAN)
  set(MIRA_MAN_Miradesk "desktop assistant for one-yuan share-lottery platforms")
  set(MIRA_MAN_Miraboot "update an installation of Miradesk, then start it")
  set(MIRA_MAN_Mirasim "local simulator of the vendor services and both platforms")
  foreach(program Miradesk Miraboot Mirasim)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${MIRA_DOC_BUILD}/${program}.1)
    # Started by name, so the usage line shows the name and not the build path.
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${MIRA_DOC_BUILD}
      COMMAND ${CMAKE_COMMAND} -E env PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}
              QT_QPA_PLATFORM=offscreen
              ${MIRA_HELP2MAN} --no-info --section=1 "--name=${MIRA_MAN_${program}}"
              --output=${page} ${program}
      COMMAND ${MIRA_GZIP} -9 -n -f ${page}
      DEPENDS ${program} VERBATIM)
    list(APPEND MIRA_MAN_PAGES ${page}.gz)
  endforeach()
  install(FILES ${MIRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: the package gets no manual pages")
endif()
add_custom_target(mira_docs ALL DEPENDS ${MIRA_DOC_BUILD}/changelog.gz ${MIRA_MAN_PAGES})
install(FILES ${MIRA_DOC_BUILD}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/deb/copyright
        DESTINATION ${MIRA_DOC_DESTINATION})

include(CPack)
