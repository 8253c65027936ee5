# The manual page: packaging/quizmara.1 with its OPTIONS section printed by the program
# itself (--man-options), from the option table --help is made of. Built into man/ of the
# build folder; the package installs it and the app tests compare it with --help.
set(QUIZMARA_MAN_PAGE ${CMAKE_BINARY_DIR}/man/quizmara.1)
if(NOT CMAKE_CROSSCOMPILING)
  add_custom_command(OUTPUT ${QUIZMARA_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quizmara>
            -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/quizmara.1 -DOUT=${QUIZMARA_MAN_PAGE}
            -DQUIZMARA_VERSION=${QUIZMARA_VERSION} -DQUIZMARA_RELEASE_DATE=${QUIZMARA_RELEASE_DATE}
            -P ${CMAKE_CURRENT_LIST_DIR}/fill-manpage.cmake
    DEPENDS quizmara ${CMAKE_CURRENT_LIST_DIR}/quizmara.1 ${CMAKE_CURRENT_LIST_DIR}/fill-manpage.cmake
    COMMENT "Writing the manual page"
    VERBATIM)
  add_custom_target(quizmara_manpage ALL DEPENDS ${QUIZMARA_MAN_PAGE})
endif()
