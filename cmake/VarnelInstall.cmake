# Where `cmake --install` puts things, and the names the desktop knows the
# program by.
#
#   <prefix>/lib/varnel/varnel           the program
#   <prefix>/lib/varnel/SkinH_EL.dll     its skin engine, already beside it, so the
#                                        program never writes into a system folder
#   <prefix>/bin/varnel                  the launcher: a link to the program
#   <prefix>/bin/varnel-demo-site        the demo site
#   <prefix>/share/applications, icons/hicolor, metainfo
include(GNUInstallDirs)

set(VARNEL_INSTALL_PRIVATEDIR "lib/varnel" CACHE STRING
  "Folder under the prefix that holds the program and its skin engine together")
set(VARNEL_APP_ID "io.github.varnel.Varnel" CACHE STRING
  "Reverse-DNS name of the desktop entry, the icon and the AppStream component")
set(VARNEL_HOMEPAGE "https://github.com/varnel/varnel" CACHE STRING
  "The project's home page, for the package and the AppStream metainfo")
set(VARNEL_SCREENSHOT_URL
  "https://raw.githubusercontent.com/varnel/varnel/main/docs/screenshots/main.png" CACHE STRING
  "Where software centres fetch the screenshot from: the README's docs/screenshots/main.png")
set(VARNEL_MAINTAINER "Varnel developers <varnel@users.noreply.github.com>" CACHE STRING
  "Maintainer named in the Debian package")
set(VARNEL_RELEASE_DATE "2026-12-13")
