# Run by CPack after it has installed the files of a package into its staging
# folder. For the Debian package it adds what Debian's policy asks of every
# package in /usr/share/doc/<package>: the copyright file and the changelog,
# gzipped. The license stays beside them, where the README names it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/lossless-join")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "no ${doc} in the staging folder")
endif()
file(COPY "${CPACK_LJ_DEBIAN_DIR}/copyright" "${CPACK_LJ_DEBIAN_DIR}/changelog.Debian.gz" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
