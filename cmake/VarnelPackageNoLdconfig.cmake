# Run by CPack once it has built the .deb (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives a package that holds a shared object under /usr/lib a postinst
# and a postrm that run ldconfig. The only one here is the skin engine in the
# program's private folder, which the program opens by its full path and the
# dynamic linker never looks up: the calls would only slow each install and
# removal (and lintian warns about them). This takes the two scripts out
# again, once it has seen that they do nothing else.
find_program(VARNEL_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${VARNEL_DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    if(NOT EXISTS ${tree}/DEBIAN/${script})
      continue()
    endif()
    file(STRINGS ${tree}/DEBIAN/${script} lines)
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(NOT line MATCHES [[^(|#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|ldconfig|fi)$]])
        message(FATAL_ERROR "CPack's ${script} does more than run ldconfig: ${line}")
      endif()
    endforeach()
    file(REMOVE ${tree}/DEBIAN/${script})
  endforeach()
  execute_process(COMMAND ${VARNEL_DPKG_DEB} --root-owner-group --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
