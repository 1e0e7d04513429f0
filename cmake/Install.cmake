# What `cmake --install` and the Debian package deliver: the program, its desktop entry, its
# icon in the hicolor theme (PNG at the usual sizes and a scalable SVG), the manual page and a
# systemd user unit. Included from the top-level CMakeLists.txt when the desktop program is
# built.

# The program's application id: the desktop entry's and the icon's name, as the program
# itself announces it to the desktop.
set(SASHWRIGHT_APP_ID com.brindlecove.strakel)
set(SASHWRIGHT_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/sashwright)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS sashwright RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${packaging}/sashwright.desktop.in ${generated}/${SASHWRIGHT_APP_ID}.desktop @ONLY)
install(FILES ${generated}/${SASHWRIGHT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# systemd looks for user units of packages in <prefix>/lib, whatever the library directory.
configure_file(${packaging}/sashwright.service.in ${generated}/sashwright.service @ONLY)
install(FILES ${generated}/sashwright.service DESTINATION lib/systemd/user)

# Manual pages and the package's changelog are installed compressed, as Debian expects.
function(sashwright_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()
sashwright_gzip(${PROJECT_SOURCE_DIR}/docs/sashwright.1 ${generated}/sashwright.1.gz)
sashwright_gzip(${packaging}/changelog ${generated}/changelog.gz)
add_custom_target(sashwright-documents ALL DEPENDS ${generated}/sashwright.1.gz ${generated}/changelog.gz)
install(FILES ${generated}/sashwright.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${SASHWRIGHT_PACKAGE_DOCDIR})

# The icon: PNG files drawn at build time by the program's own icon code, and the same design
# as SVG for any other size.
set(SASHWRIGHT_ICON_SIZES 16 22 24 32 48 64 128 256 512)
install(FILES ${packaging}/icons/sashwright.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${SASHWRIGHT_APP_ID}.svg)
if(EXISTS ${PROJECT_SOURCE_DIR}/SashwrightUI/Drawing/AppIcon.h)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/render-icon ${PROJECT_BINARY_DIR}/tools/render-icon)
  set(icons)
  foreach(size IN LISTS SASHWRIGHT_ICON_SIZES)
    list(APPEND icons ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${SASHWRIGHT_APP_ID}.png)
  endforeach()
  add_custom_command(OUTPUT ${icons}
    COMMAND sashwright-render-icon ${PROJECT_BINARY_DIR}/icons ${SASHWRIGHT_APP_ID} ${SASHWRIGHT_ICON_SIZES}
    DEPENDS sashwright-render-icon
    COMMENT "Drawing the icon at ${SASHWRIGHT_ICON_SIZES} pixels"
    VERBATIM)
  add_custom_target(sashwright-icons ALL DEPENDS ${icons})
  foreach(size IN LISTS SASHWRIGHT_ICON_SIZES)
    install(FILES ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${SASHWRIGHT_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  set(SASHWRIGHT_PNG_ICONS ON)
else()
  message(STATUS "SashwrightUI/Drawing/AppIcon.h is not there: the icon is installed as SVG only")
  set(SASHWRIGHT_PNG_ICONS OFF)
endif()

# ---- The Debian package (cpack -G DEB, or `cpack --preset package`) ------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sashwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Sashwright developers")
set(CPACK_PACKAGE_CONTACT "Sashwright developers <sashwright@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the windows of an X11 desktop tiled")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Sashwright arranges the ordinary windows on each monitor in a grid, columns,\n"
    "rows, or a main tile beside a column, with gaps, and keeps them so as windows\n"
    "open and close. It runs beside any EWMH window manager, with an icon in the\n"
    "system tray. Global shortcuts choose layouts and swap windows, and\n"
    "`sashwright msg` drives it from scripts and status bars.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies as dpkg-shlibdeps finds them from the shared libraries the program uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
include(CPack)
