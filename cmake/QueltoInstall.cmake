# How Quelto is installed (cmake --install, and the .deb that CPack makes from the same rules).
#
#   lib/quelto/                  quelto, quelto-pack, quelto-service and the marker file
#   lib/quelto/plugins/bin/      the plugins, where the program's plugin rule looks
#   lib/quelto/html, config      links to share/quelto/html and share/quelto/config, so the
#                                resource rule (inside the program's folder) finds them
#   bin/                         links to the programs
#   share/applications, share/metainfo, share/icons, share/man/man1, share/doc/quelto
#
# The marker file tells the program it runs from an installation: it then keeps its stores and
# working files in the user's data folder, never in its installation folder.
include(GNUInstallDirs)

set(QUELTO_INSTALL_APPDIR "lib/quelto" CACHE STRING "Folder of the programs and plugins, below the prefix")
set(QUELTO_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/quelto" CACHE STRING "Folder of the pages and resources, below the prefix")
set(QUELTO_APP_ID "example.quelto.Quelto")
set(QUELTO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QUELTO_INSTALL_STAGE ${CMAKE_BINARY_DIR}/install-stage)
file(MAKE_DIRECTORY ${QUELTO_INSTALL_STAGE}/links)

# quelto_install_link(NAME TARGET DESTINATION): installs a symbolic link NAME pointing to the
# relative path TARGET into DESTINATION. The link is made in the build folder and installed as
# a link.
function(quelto_install_link name target destination)
  string(MAKE_C_IDENTIFIER "${destination}" folder)
  set(link ${QUELTO_INSTALL_STAGE}/links/${folder}/${name})
  file(MAKE_DIRECTORY ${QUELTO_INSTALL_STAGE}/links/${folder})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${destination})
endfunction()

# Relative path from the program folder up to the prefix ("lib/quelto" -> "../..").
string(REGEX REPLACE "[^/]+" ".." QUELTO_APPDIR_UP "${QUELTO_INSTALL_APPDIR}")

# quelto_install_program(TARGET): the program into lib/quelto, with a link in bin/.
function(quelto_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${QUELTO_INSTALL_APPDIR})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  string(REGEX REPLACE "[^/]+" ".." up "${CMAKE_INSTALL_BINDIR}")
  quelto_install_link(${name} ${up}/${QUELTO_INSTALL_APPDIR}/${name} ${CMAKE_INSTALL_BINDIR})
endfunction()

# quelto_install_resources(FOLDER): a folder of the source tree into share/quelto, with a link
# beside the programs.
function(quelto_install_resources folder)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder}/ DESTINATION ${QUELTO_INSTALL_DATADIR}/${folder})
  quelto_install_link(${folder} ${QUELTO_APPDIR_UP}/${QUELTO_INSTALL_DATADIR}/${folder} ${QUELTO_INSTALL_APPDIR})
endfunction()

# quelto_install_translations(QM_FILE...): the compiled translations into share/quelto/translations,
# found by the program as the resource "translations" (a link beside the programs).
function(quelto_install_translations)
  install(FILES ${ARGN} DESTINATION ${QUELTO_INSTALL_DATADIR}/translations)
  get_property(linked GLOBAL PROPERTY QUELTO_TRANSLATIONS_LINKED)
  if(NOT linked)
    quelto_install_link(translations ${QUELTO_APPDIR_UP}/${QUELTO_INSTALL_DATADIR}/translations ${QUELTO_INSTALL_APPDIR})
    set_property(GLOBAL PROPERTY QUELTO_TRANSLATIONS_LINKED TRUE)
  endif()
endfunction()

# quelto_install_gzipped(FILE DESTINATION NAME): FILE compressed (without a time stamp, so the
# package is reproducible) and installed as DESTINATION/NAME.
function(quelto_install_gzipped file destination name)
  set(compressed ${QUELTO_INSTALL_STAGE}/gz/${name})
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUELTO_INSTALL_STAGE}/gz
    COMMAND gzip -9 -n -c ${file} > ${compressed}
    DEPENDS ${file} VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# quelto_install_manual(PAGE): a roff manual page (name.SECTION), compressed as Debian wants it.
function(quelto_install_manual page)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  quelto_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man${section} ${name}.gz)
endfunction()

# Called once every deliverable's target exists (end of the top-level CMakeLists.txt).
function(quelto_finish_install)
  foreach(program quelto quelto-pack quelto-service)
    if(TARGET ${program})
      quelto_install_program(${program})
    endif()
  endforeach()
  get_property(plugins GLOBAL PROPERTY QUELTO_PLUGIN_TARGETS)
  install(TARGETS ${plugins} LIBRARY DESTINATION ${QUELTO_INSTALL_APPDIR}/plugins/bin)

  file(WRITE ${QUELTO_INSTALL_STAGE}/quelto.installed
    "Quelto runs from an installation: it keeps its stores and working files in the user's data folder.\n")
  install(FILES ${QUELTO_INSTALL_STAGE}/quelto.installed DESTINATION ${QUELTO_INSTALL_APPDIR})
  quelto_install_resources(html)
  quelto_install_resources(config)

  install(FILES ${QUELTO_PACKAGING_DIR}/${QUELTO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${QUELTO_PACKAGING_DIR}/${QUELTO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${QUELTO_PACKAGING_DIR}/${QUELTO_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  quelto_install_manual(${QUELTO_PACKAGING_DIR}/man/quelto.1)
  quelto_install_manual(${QUELTO_PACKAGING_DIR}/man/quelto-pack.1)
  if(TARGET quelto-service)
    quelto_install_manual(${QUELTO_PACKAGING_DIR}/man/quelto-service.1)
    # The service's workflow pages, where the service's resource rule looks inside its folder.
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/quelto-service/pages/
      DESTINATION ${QUELTO_INSTALL_APPDIR}/tools/quelto-service/pages PATTERN .gitkeep EXCLUDE)
  endif()
  install(FILES ${QUELTO_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quelto)
  # A package without a Debian revision is "native": its one changelog is changelog.gz.
  quelto_install_gzipped(${QUELTO_PACKAGING_DIR}/changelog ${CMAKE_INSTALL_DATADIR}/doc/quelto changelog.gz)
endfunction()
