# The folders of an installation, relative to the HMI's installation folder (the install
# prefix): the one place that names them. The install rules (GleanixInstall.cmake) lay the
# tree out by these; the build writes them for the code (GleanixLayout.h, target
# Gleanix::layout) and for the scripts (BUILD_DIR/layout/gleanix-layout.sh, sourced by
# scripts/prepare-install.sh and the scripts that drive an installation).
set(GLEANIX_LAYOUT_OEM_DIR oem/sinumerik/hmi)
set(GLEANIX_LAYOUT_PLUGIN_DIR ${GLEANIX_LAYOUT_OEM_DIR}/VorlaneORLO)
set(GLEANIX_LAYOUT_APPL_DIR ${GLEANIX_LAYOUT_PLUGIN_DIR}/appl)
set(GLEANIX_LAYOUT_CFG_DIR ${GLEANIX_LAYOUT_PLUGIN_DIR}/cfg)
set(GLEANIX_LAYOUT_HMI_CFG_DIR ${GLEANIX_LAYOUT_OEM_DIR}/cfg)
set(GLEANIX_LAYOUT_OEM_IMAGE_DIR ${GLEANIX_LAYOUT_OEM_DIR}/ico/ico640)
set(GLEANIX_LAYOUT_HMI_DIR siemens/sinumerik/hmi)
set(GLEANIX_LAYOUT_IMAGE_DIR ${GLEANIX_LAYOUT_HMI_DIR}/ico/ico640)

set(GLEANIX_LAYOUT_OUTPUT_DIR ${PROJECT_BINARY_DIR}/layout)
configure_file(${CMAKE_CURRENT_LIST_DIR}/layout/GleanixLayout.h.in ${GLEANIX_LAYOUT_OUTPUT_DIR}/GleanixLayout.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/layout/gleanix-layout.sh.in ${GLEANIX_LAYOUT_OUTPUT_DIR}/gleanix-layout.sh @ONLY)

add_library(gleanix_layout INTERFACE)
add_library(Gleanix::layout ALIAS gleanix_layout)
target_include_directories(gleanix_layout INTERFACE ${GLEANIX_LAYOUT_OUTPUT_DIR})
