# The Debian package of the three programs: `cpack -G DEB` in a build folder writes
# miradesk_<version>_<arch>.deb. Only what install() rules name goes in: the programs,
# the win sound, the menu entry and its icon; no tests, benchmarks or static libraries.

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

include(CPack)
