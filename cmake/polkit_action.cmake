# The polkit action of the elevated `volumes install-mount`, so that the password dialog says
# what is asked instead of naming a program. It must name the installed program by its path,
# which only the prefix of the install (`make install`, or /usr in the package) decides: the
# file is written when installing.
set(polkit_action org.tarnwick.storage.install-mount.policy)
install(CODE "
  set(program \"\${CMAKE_INSTALL_PREFIX}/bin/${PROJECT_NAME}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/${polkit_action}.in\"
    \"${CMAKE_CURRENT_BINARY_DIR}/${polkit_action}\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/${polkit_action}\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions\")
")
