# Read by cpack once per package kind: the .deb installs into the HMI's installation
# folder, the archive keeps its paths relative to it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CPACK_GLEANIX_HMI_DIR})
endif()
