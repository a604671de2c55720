# The Debian package, built by CPack's DEB generator (scripts/package.sh).
# Its dependencies come from the shared libraries that the program, the skin
# engine and the demo site link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR "The Varnel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARNEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop browser for a web novel site's catalogue")
set(CPACK_PACKAGE_DESCRIPTION
  "Varnel shows the catalogue of one web novel site in plain lists: the click\n"
  "ranking, one page at a time, and the latest updates. A search window finds\n"
  "novels by title. A novel's page opens in the web browser.\n"
  "\n"
  "The package also holds varnel-demo-site, a local site that speaks like the\n"
  "real one, to try the program on, and varnel-cli, a diagnostic tool for\n"
  "maintainers.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VARNEL_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The lists and the skin are in Chinese: without a CJK font they show boxes.
# Qt's own texts (the message box's button, the edit menu) come in Chinese
# from Qt's translations; without them they stay English and all works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No ldconfig calls for the skin engine in its private folder.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VarnelPackageNoLdconfig.cmake)

include(CPack)
