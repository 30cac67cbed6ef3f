# The installation a machine builder lays into the HMI's installation folder: the one
# source of the layout (scripts/prepare-install.sh installs through these rules and adds
# only the demo machine's files). Paths are relative to the HMI installation folder,
# the install prefix.
#
#   oem/sinumerik/hmi/VorlaneORLO/appl/       libgleanix.so, libOrloNetServer.so, libOrloProto.so
#   oem/sinumerik/hmi/VorlaneORLO/appl/prg/   find_sphere_center.mpf
#   oem/sinumerik/hmi/VorlaneORLO/cfg/        TVXNC.INI
#   oem/sinumerik/hmi/cfg/                    gleanix-dialog.conf (screens and softkeys)
#   siemens/sinumerik/hmi/ico/ico640/         the HMI images the file browser shows
#
# The platform's own libraries come with the HMI, so the plug-in carries no library path;
# the server library finds its protocol library beside itself ($ORIGIN).

# The folders' names come from GleanixLayout.cmake.
set(GLEANIX_INSTALL_OEM_DIR ${GLEANIX_LAYOUT_OEM_DIR})
set(GLEANIX_INSTALL_APPL_DIR ${GLEANIX_LAYOUT_APPL_DIR})
set(GLEANIX_INSTALL_CFG_DIR ${GLEANIX_LAYOUT_CFG_DIR})
set(GLEANIX_INSTALL_IMAGE_DIR ${GLEANIX_LAYOUT_IMAGE_DIR})

install(TARGETS gleanix OrloNetServer OrloProto
        LIBRARY DESTINATION ${GLEANIX_INSTALL_APPL_DIR} COMPONENT gleanix)
install(FILES ${PROJECT_SOURCE_DIR}/config/find_sphere_center.mpf
        DESTINATION ${GLEANIX_INSTALL_APPL_DIR}/prg COMPONENT gleanix)
install(FILES ${PROJECT_SOURCE_DIR}/config/TVXNC.INI
        DESTINATION ${GLEANIX_INSTALL_CFG_DIR} COMPONENT gleanix)
install(FILES ${PROJECT_SOURCE_DIR}/config/gleanix-dialog.conf
        DESTINATION ${GLEANIX_LAYOUT_HMI_CFG_DIR} COMPONENT gleanix)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/operate/slgfwwidget/images/
        DESTINATION ${GLEANIX_INSTALL_IMAGE_DIR} COMPONENT gleanix
        FILES_MATCHING PATTERN "*.png")
