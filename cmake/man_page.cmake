# tarnwick-storage(1), written in scdoc and installed compressed, as Debian ships manual pages.
find_program(SCDOC scdoc REQUIRED)
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/tarnwick-storage.1)
add_custom_command(OUTPUT ${man_page} ${man_page}.gz
  COMMAND sh -c "'${SCDOC}' < '${CMAKE_CURRENT_SOURCE_DIR}/docs/tarnwick-storage.1.scd' > '${man_page}'"
  COMMAND sh -c "gzip -9nc '${man_page}' > '${man_page}.gz'"
  DEPENDS docs/tarnwick-storage.1.scd
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION share/man/man1)
