# Packages of the installation (cmake/GleanixInstall.cmake): `cpack` in the build folder
# writes gleanix-<version>-Linux.tar.gz, to unpack in the HMI's installation folder, and
# gleanix_<version>_<arch>.deb, which installs into GLEANIX_PACKAGE_HMI_DIR.

# Like `cmake --install`, packaging takes what ./build.sh built and builds nothing itself
# (a no-op pass over every target costs cpack many seconds per package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(GLEANIX_PACKAGE_HMI_DIR /opt/hmi CACHE PATH "The HMI installation folder the .deb installs into")

# gleanix_debian_package_of(<out> <library file>)
# The Debian package that ships the library (through its symbolic links); empty where
# dpkg does not know it.
function(gleanix_debian_package_of out library)
  get_filename_component(real ${library} REALPATH)
  execute_process(COMMAND dpkg-query -S ${real}
                  OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(package)
  if(NOT failed AND owner MATCHES "^([^:, ]+)")
    set(package ${CMAKE_MATCH_1})
  endif()
  set(${out} ${package} PARENT_SCOPE)
endfunction()

# The system libraries the plug-in and the server library link; the platform's own
# libraries come with the HMI.
set(depends)
foreach(library Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network)
  get_target_property(file ${library} LOCATION)
  list(APPEND libraries ${file})
endforeach()
list(APPEND libraries ${Protobuf_LIBRARY_RELEASE} ${pkgcfg_lib_GRPCPP_grpc++})
foreach(file ${libraries})
  gleanix_debian_package_of(package ${file})
  if(package)
    list(APPEND depends ${package})
  else()
    message(STATUS "Packaging: no Debian package known for ${file}; the .deb will not depend on it")
  endif()
endforeach()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${conffiles})

include(CPack)
