# Installing ZenVu on a freedesktop desktop, and its Debian package.
#
#   cmake --install build --prefix ~/.local      # or /usr/local as root
#   cmake --build build --target package          # build/zenvu_<version>_<arch>.deb
#
# Programs into bin/; the editor's desktop entry, the shared-mime-info package of
# every ZenVu file type (.zvw, .x, .zvp) and the icons (hicolor, 16 to 256
# pixels) into share/; the sample meshes, textures, demo scene and help page into
# share/zenvu/examples, where an installed editor finds them (beside its bin/).
# The screensaver installs its own files from saver/CMakeLists.txt.
#
# The desktop's databases (mime, desktop entries, icon cache) are refreshed by
# Debian's triggers when the package is installed or removed; after a plain
# cmake --install into a user's prefix run update-mime-database on its
# share/mime, as the README says.
include(GNUInstallDirs)

set(ZV_DESKTOP_DIR ${ZV_SOURCE_ROOT}/resources/desktop)
set(ZV_EDITOR_ICONS ${ZV_SOURCE_ROOT}/resources/editor/icons)

install(TARGETS zvtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zenvu)
  install(TARGETS zenvu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${ZV_DESKTOP_DIR}/zenvu.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${ZV_DESKTOP_DIR}/zenvu.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  # Icon groups: 128 the program, 149 scene files, 153 mesh files.
  foreach(size 16 24 32 48 64 128 256)
    set(_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size})
    install(FILES ${ZV_EDITOR_ICONS}/128_${size}.png DESTINATION ${_dir}/apps RENAME zenvu.png)
    install(FILES ${ZV_EDITOR_ICONS}/149_${size}.png DESTINATION ${_dir}/mimetypes RENAME zenvu-scene.png)
    install(FILES ${ZV_EDITOR_ICONS}/153_${size}.png DESTINATION ${_dir}/mimetypes RENAME zenvu-mesh.png)
  endforeach()
  install(DIRECTORY ${ZV_SOURCE_ROOT}/examples/meshes ${ZV_SOURCE_ROOT}/examples/textures
                    ${ZV_SOURCE_ROOT}/examples/demo
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zenvu/examples)
  install(FILES ${ZV_SOURCE_ROOT}/examples/zenvuhlp.html DESTINATION ${CMAKE_INSTALL_DATADIR}/zenvu/examples)
endif()
install(FILES ${ZV_SOURCE_ROOT}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zenvu)

# The package: its texts come from the build settings (export/build_info.h).
file(STRINGS ${ZV_SOURCE_ROOT}/export/build_info.h _zv_home REGEX "^#define ZV_HOME_PAGE \"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" ZV_HOME_PAGE_URL "${_zv_home}")
file(STRINGS ${ZV_SOURCE_ROOT}/export/build_info.h _zv_contact REGEX "^#define ZV_CONTACT_TEXT \"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" ZV_CONTACT_ADDRESS "${_zv_contact}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zenvu)
set(CPACK_PACKAGE_VENDOR "The ZenVu developers")
set(CPACK_PACKAGE_CONTACT "ZenVu developers <${ZV_CONTACT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D scene editor and screensaver for DirectX meshes")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "ZenVu composes and shows 3D scenes of DirectX meshes. The editor, zenvu, inserts, places, "
       "colours, textures and animates meshes, saves scene files and scene packages, and exports "
       "bitmaps and animated GIFs; the screensaver, zvsaver, plays scene packages; zvtool renders "
       "and packs scenes from scripts. Everything draws with its own software renderer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZV_HOME_PAGE_URL}")
# The libraries the programs link (Qt, assimp, zlib, ...) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# assimp is opened at run time (cmake/AssimpOnDemand.cmake), out of their sight.
if(ZV_ASSIMP_RUNTIME_PACKAGE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${ZV_ASSIMP_RUNTIME_PACKAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_STRIP_FILES ON)
include(CPack)
