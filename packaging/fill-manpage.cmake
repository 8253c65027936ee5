# cmake -DPROGRAM=... -DTEMPLATE=... -DOUT=... -DQUIZMARA_VERSION=... -DQUIZMARA_RELEASE_DATE=...
#       -P fill-manpage.cmake
# Fills the manual page's template: the version, the date and the options as the program
# prints them.
execute_process(COMMAND ${PROGRAM} --man-options
  OUTPUT_VARIABLE QUIZMARA_MAN_OPTIONS
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR QUIZMARA_MAN_OPTIONS STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --man-options failed (${status}): ${errors}")
endif()
string(REGEX REPLACE "\n$" "" QUIZMARA_MAN_OPTIONS "${QUIZMARA_MAN_OPTIONS}")
configure_file(${TEMPLATE} ${OUT} @ONLY)
