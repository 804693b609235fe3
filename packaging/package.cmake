# The Debian package, built by `cpack -G DEB` (tools/package) from everything installed. Parts
# of the project that install more append what their files need and the libraries' shared
# dependencies cannot tell to the global property TARN_PACKAGE_DEPENDS (TARN_PACKAGE_RECOMMENDS,
# TARN_PACKAGE_SUGGESTS), and their maintainer scripts to TARN_PACKAGE_CONTROL_EXTRA, before
# this runs:
#   set_property(GLOBAL APPEND PROPERTY TARN_PACKAGE_DEPENDS "python3-numpy")
set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR tarn)
set(CPACK_PACKAGE_CONTACT ${TARN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "block-diagram simulator (desktop application and batch runner)")
# Wrapped: each line of it becomes a line of the control file's extended description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "tarn builds block diagrams and simulates them in discrete time. Blocks are\n"
  "dragged from a palette onto a canvas - sources (time, sine, cosine,\n"
  "constant, step), math (sum, product, reciprocal), a result-file writer, a\n"
  "curve monitor, and blocks backed by a function in the user's own shared\n"
  "library - and wired output to input; with start, end and step set, a run\n"
  "shows the curves or writes the result files. Models are XML files (.msm).\n"
  "\n"
  "The desktop application's interface is in Simplified Chinese. The batch\n"
  "runner tarn-run runs model files from scripts, without a display, and the\n"
  "Python module tarn loads, changes and runs models and sweeps their\n"
  "parameters, locally or on a Dask cluster.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARN_DEBIAN_REVISION})
# Maintainer scripts keep their mode 0755 and the control files theirs, as dpkg-deb expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the binaries' libraries do not show: the SVG icon plugin, the Chinese font, Qt's own
# dialogs in Chinese.
set(tarn_package_depends libqt6svg6 fonts-wqy-microhei qt6-translations-l10n)
get_property(tarn_more_depends GLOBAL PROPERTY TARN_PACKAGE_DEPENDS)
list(APPEND tarn_package_depends ${tarn_more_depends})
list(JOIN tarn_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The opener of tarn-run --open and of the desktop application's open-after-run.
set_property(GLOBAL APPEND PROPERTY TARN_PACKAGE_RECOMMENDS xdg-utils)
foreach(field RECOMMENDS SUGGESTS)
  get_property(tarn_package_${field} GLOBAL PROPERTY TARN_PACKAGE_${field})
  list(JOIN tarn_package_${field} ", " CPACK_DEBIAN_PACKAGE_${field})
endforeach()
get_property(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA GLOBAL PROPERTY TARN_PACKAGE_CONTROL_EXTRA)
include(CPack)
