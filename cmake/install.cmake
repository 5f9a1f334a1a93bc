# What is installed, and where, by component: the one place where the
# layout of an installation and of both release packages is written.
#   program   the command and its manual (cmake --install's own)
#   dos       SPRITEPK.COM, beside the page
#   web       the page that runs the program in a browser
#   examples  the names list and its sprite files, without examples/run
#   docs      README.md
#   deb       the .deb's hardened command and its manual, in place of program's
#   zip       the Windows zip: spritepack.exe, SPRITEPK.COM, web\, examples\,
#             README.txt and LICENSE.txt, all at its top
# packaging/build-packages stages each package with cmake --install and
# then does what only a package does (stripping, compressing, line ends).
include(GNUInstallDirs)
set(share_dir ${CMAKE_INSTALL_DATADIR}/spritepack)
set(doc_dir ${CMAKE_INSTALL_DOCDIR})
set(example_files 00 grass.spr names.txt rock.spr tree.spr water.spr)
list(TRANSFORM example_files PREPEND ${CMAKE_SOURCE_DIR}/examples/)

install(TARGETS spritepack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${CMAKE_BINARY_DIR}/spritepack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT program)
install(FILES ${example_files} DESTINATION ${doc_dir}/examples COMPONENT examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${doc_dir} COMPONENT docs)
if(SPRITEPK_COM)
  install(FILES ${SPRITEPK_COM} DESTINATION ${share_dir} COMPONENT dos)
endif()
if(SPRITEPACK_WEB)
  install(DIRECTORY ${SPRITEPACK_WEB}/ DESTINATION ${share_dir}/web COMPONENT web
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

install(PROGRAMS ${CMAKE_BINARY_DIR}/deb-bin/spritepack DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/spritepack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT deb EXCLUDE_FROM_ALL)

if(SPRITEPACK_EXE AND SPRITEPK_COM AND SPRITEPACK_WEB)
  install(PROGRAMS ${SPRITEPACK_EXE} DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
  install(FILES ${SPRITEPK_COM} DESTINATION . COMPONENT zip EXCLUDE_FROM_ALL)
  install(DIRECTORY ${SPRITEPACK_WEB}/ DESTINATION web COMPONENT zip EXCLUDE_FROM_ALL
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${example_files} DESTINATION examples COMPONENT zip EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt
    COMPONENT zip EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT zip
    EXCLUDE_FROM_ALL)
endif()
