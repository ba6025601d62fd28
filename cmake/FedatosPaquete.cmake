# Installation and the Debian package (scripts/package builds it with cpack).
# Layout, under the prefix "/": the program folder /opt/fedatos holds the executables, so that
# fedatos and fedatos-cli find mp4box (and fedatos-cli its full program) beside themselves; /usr/bin/fedatos and
# /usr/bin/fedatos-cli are symbolic links to them; the menu entry and the icon go to the
# freedesktop places. An installed program does not write in /opt/fedatos: it keeps its
# settings in the user's data folder (CarpetaPrograma()).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX / CACHE PATH "Install prefix: / gives the package's layout" FORCE)
endif()
# Installing (and so cpack) takes the executables as they are built; it does not build every
# test first. scripts/package builds what is installed.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(fedatos_carpeta_instalada opt/fedatos)
install(TARGETS fedatos fedatos-cli fedatos-cli-completo mp4box RUNTIME DESTINATION ${fedatos_carpeta_instalada})
# The program never writes in its installed folder, even when it may (root).
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/common/CarpetaPrograma.cpp
  DIRECTORY ${PROJECT_SOURCE_DIR}/src
  PROPERTIES COMPILE_DEFINITIONS FEDATOS_CARPETA_INSTALADA="/${fedatos_carpeta_instalada}/")

# The marker that tells the program its folder belongs to the package (updates then go through
# the system's package manager; src/updates/PaqueteSistema.h): the package's name and folder.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/paquete)
file(WRITE ${CMAKE_BINARY_DIR}/paquete/paquete-del-sistema
  "paquete=fedatos\ncarpeta=/${fedatos_carpeta_instalada}\n")
install(FILES ${CMAKE_BINARY_DIR}/paquete/paquete-del-sistema
        DESTINATION ${fedatos_carpeta_instalada})

# Links by absolute path, as Debian wants between top-level folders; made here and installed
# as links.
foreach(programa IN ITEMS fedatos fedatos-cli)
  set(enlace ${CMAKE_BINARY_DIR}/paquete/${programa})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/paquete)
  file(CREATE_LINK /${fedatos_carpeta_instalada}/${programa} ${enlace} SYMBOLIC)
  install(FILES ${enlace} DESTINATION usr/bin)
endforeach()

# fedatos.png is fedatos.svg rendered at 256 px:
#   rsvg-convert -w 256 -h 256 packaging/fedatos.svg -o packaging/fedatos.png
set(fedatos_paquete_dir ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${fedatos_paquete_dir}/fedatos.desktop DESTINATION usr/share/applications)
install(FILES ${fedatos_paquete_dir}/fedatos.svg
        DESTINATION usr/share/icons/hicolor/scalable/apps)
install(FILES ${fedatos_paquete_dir}/fedatos.png DESTINATION usr/share/icons/hicolor/256x256/apps)

set(FEDATOS_MANTENEDOR "Equipo de Fedatos (KORVAN) <fedatos@korvan.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fedatos)
set(CPACK_PACKAGE_VENDOR KORVAN)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
# The executables go in stripped; their debug symbols go into fedatos-dbgsym_<version>_<arch>.ddeb
# beside it, under /usr/lib/debug/.build-id/, as Debian's own -dbgsym packages do. The DEB
# generator strips them itself once the symbols are out (CPACK_STRIP_FILES would strip them
# before, leaving nothing for the symbols' package).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# gzip: packaging/QuitaCarpetaOpt.cmake rewrites data.tar.gz.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FEDATOS_MANTENEDOR}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link are worked out by dpkg-shlibdeps; these are loaded at run
# time and no link names them: the SQLite and MySQL drivers of Qt SQL, Qt's own Spanish texts
# and the fonts the affidavits are drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-mysql, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "comprobantes de transmisión para estaciones de radio / proof-of-broadcast clips
Fedatos lee la bitácora de transmisión que el sistema de automatización de la
cabina guarda en MySQL, la filtra (comerciales, canciones, huecos de locución,
clave de spot) y, para cada evento marcado, recorta de las grabaciones .m4a
del grabador al aire el tramo que lo comprueba, con un margen de segundos.
Incluye el programa de escritorio, la línea de órdenes fedatos-cli y su
herramienta de corte mp4box.

Fedatos reads the broadcast log that the booth's automation system keeps in
MySQL, filters it (commercials, songs, announcer gaps, spot key) and, for each
ticked event, cuts the stretch of the air logger's .m4a recordings that proves
it was aired, with a margin of seconds. It ships the desktop program, the
fedatos-cli command line and its clip tool mp4box.")

# /opt is the system's, not the package's: cpack lists every parent folder, so ./opt/ is taken
# out of the package once it is made (dpkg would otherwise own /opt and remove it on purge).
set(CPACK_POST_BUILD_SCRIPTS ${fedatos_paquete_dir}/QuitaCarpetaOpt.cmake)

include(CPack)
