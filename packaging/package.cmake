# The Debian package, built by `cpack -G DEB` (tools/package) from everything installed. Parts
# of the project that install more append what their files need and the libraries' shared
# dependencies cannot tell to the global property TARN_PACKAGE_DEPENDS, before this runs:
#   set_property(GLOBAL APPEND PROPERTY TARN_PACKAGE_DEPENDS "python3-numpy")
set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR tarn)
set(CPACK_PACKAGE_CONTACT "tarn developers <tarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "block-diagram simulator (desktop application and batch runner)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "tarn builds block diagrams from sources, math blocks, result-file writers, curve monitors "
  "and functions of the user's own shared libraries, runs them and shows the curves. Its user "
  "interface is in Simplified Chinese; tarn-run runs model files from scripts.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries' libraries do not show: the SVG icon plugin, the Chinese font, Qt's own
# dialogs in Chinese.
set(tarn_package_depends libqt6svg6 fonts-wqy-microhei qt6-translations-l10n)
get_property(tarn_more_depends GLOBAL PROPERTY TARN_PACKAGE_DEPENDS)
list(APPEND tarn_package_depends ${tarn_more_depends})
list(JOIN tarn_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
get_property(tarn_package_suggests GLOBAL PROPERTY TARN_PACKAGE_SUGGESTS)
list(JOIN tarn_package_suggests ", " CPACK_DEBIAN_PACKAGE_SUGGESTS)
include(CPack)
