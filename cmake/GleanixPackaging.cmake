# Packages of the installation (cmake/GleanixInstall.cmake): `cpack` in the build folder
# writes gleanix-<version>-Linux.tar.gz, to unpack in the HMI's installation folder, and
# gleanix_<version>_<arch>.deb, which installs into GLEANIX_PACKAGE_HMI_DIR.

# Like `cmake --install`, packaging takes what ./build.sh built and builds nothing itself
# (a no-op pass over every target costs cpack many seconds per package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(GLEANIX_PACKAGE_HMI_DIR /opt/hmi CACHE PATH "The HMI installation folder the .deb installs into")

set(GLEANIX_PACKAGE_HMI_GROUP hmi CACHE STRING
    "The group of the HMI's user: the .deb makes the folders the plug-in writes writable by it")

# Depends come from what the installed libraries really link (dpkg-shlibdeps); the
# platform's own libraries come with the HMI and the protocol library beside the server
# library, so neither is looked up in a package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)

set(CPACK_PACKAGE_NAME gleanix)
set(CPACK_PACKAGE_VENDOR "Gleanix")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "CNC operator-interface plug-in linking the CNC with a metrology application")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
# The archive's paths start at the HMI installation folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Gleanix developers")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_GLEANIX_HMI_DIR ${GLEANIX_PACKAGE_HMI_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/GleanixCPackOptions.cmake)

# The settings a machine builder edits survive an upgrade of the package.
set(conffiles ${PROJECT_BINARY_DIR}/packaging/conffiles)
file(WRITE ${conffiles}
     "${GLEANIX_PACKAGE_HMI_DIR}/${GLEANIX_INSTALL_CFG_DIR}/TVXNC.INI\n"
     "${GLEANIX_PACKAGE_HMI_DIR}/${GLEANIX_INSTALL_OEM_DIR}/cfg/gleanix-dialog.conf\n")
# The maintainer scripts: the folders the plug-in writes, for the HMI's user (postinst),
# and what it wrote there, removed on purge (postrm).
set(GLEANIX_PACKAGE_APPL_DIR ${GLEANIX_PACKAGE_HMI_DIR}/${GLEANIX_INSTALL_APPL_DIR})
set(GLEANIX_PACKAGE_CFG_DIR ${GLEANIX_PACKAGE_HMI_DIR}/${GLEANIX_INSTALL_CFG_DIR})
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${PROJECT_BINARY_DIR}/packaging/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${conffiles} ${PROJECT_BINARY_DIR}/packaging/postinst
                                       ${PROJECT_BINARY_DIR}/packaging/postrm)

include(CPack)
