# Installation: the program in bin/, the help file and a sample TIDYLIST.INI
# in share/tidylist/, the manual page in share/man/man1/, the guides and the
# sample board in share/doc/tidylist/.
#
# The program looks for TIDYLIST.HLP in its start directory first, then in
# share/tidylist/ beside its own bin/ directory, then in the data directory
# of CMAKE_INSTALL_PREFIX; so an installation under any prefix finds its
# help file.
include(GNUInstallDirs)

install(TARGETS tidylist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(TIDYLIST_DATA_FILES ${PROJECT_SOURCE_DIR}/data/TIDYLIST.INI)
if(EXISTS ${PROJECT_SOURCE_DIR}/data/TIDYLIST.HLP)
  list(APPEND TIDYLIST_DATA_FILES ${PROJECT_SOURCE_DIR}/data/TIDYLIST.HLP)
else()
  message(WARNING "data/TIDYLIST.HLP is missing: the installation will have no help file")
endif()
install(FILES ${TIDYLIST_DATA_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/tidylist)

# The manual page is installed compressed, as man-db and Debian expect.
# gzip -n leaves the time stamp and name out, so that the file is the same
# from build to build.
set(TIDYLIST_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/tidylist.1)
find_program(TIDYLIST_GZIP gzip)
if(TIDYLIST_GZIP)
  set(TIDYLIST_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tidylist.1.gz)
  add_custom_command(
    OUTPUT ${TIDYLIST_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E copy ${TIDYLIST_MAN_SOURCE} ${PROJECT_BINARY_DIR}/man/tidylist.1
    COMMAND ${TIDYLIST_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/tidylist.1
    DEPENDS ${TIDYLIST_MAN_SOURCE}
    VERBATIM)
  add_custom_target(tidylist_man_page ALL DEPENDS ${TIDYLIST_MAN_PAGE})
else()
  set(TIDYLIST_MAN_PAGE ${TIDYLIST_MAN_SOURCE})
endif()
install(FILES ${TIDYLIST_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

file(GLOB TIDYLIST_GUIDES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${TIDYLIST_GUIDES}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/board
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(TIDYLIST_TESTS)
  # Installs this build into a temporary prefix and checks what lands where,
  # that the installed program starts, and that the manual page renders
  # without warnings.
  add_test(NAME install_layout
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/install_layout_test.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
  add_test(NAME install_man_page
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/app/install_man_page_test.sh
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_man_page PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()

# main.cc names the installed help file; it is compiled into the program
# itself, not into tidylist_app, so it needs the data directory as well.
target_compile_definitions(tidylist PRIVATE
  TIDYLIST_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}/tidylist")
