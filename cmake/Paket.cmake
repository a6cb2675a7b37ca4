# Installation layout and the Debian package (cpack -G DEB).
include(GNUInstallDirs)

if(NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/vilm-tronk.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(paar IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
    list(GET paar 0 datei)
    list(GET paar 1 groesse)
    if(EXISTS ${PROJECT_SOURCE_DIR}/icons/${datei})
      install(FILES ${PROJECT_SOURCE_DIR}/icons/${datei}
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${groesse}/apps
              RENAME vilm-tronk.png)
    endif()
  endforeach()
endif()

set(CPACK_PACKAGE_NAME "vilm-tronk")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vilm-Tronk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Richtet den Minecraft-Server Vilm-Tronk im offiziellen Launcher ein")
set(CPACK_PACKAGE_CONTACT "Vilm-Tronk <betreiber@vilm-tronk.de>")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
# Runtime dependencies are computed from the linked libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_STRIP_FILES ON)
include(CPack)
