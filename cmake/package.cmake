# The Debian package of the program: `make package` (cpack -G DEB in the Release build).
# Depends: the shared libraries the binary links (dpkg-shlibdeps) and the tools it runs.

# `make release` builds exactly what is installed; installing and cpack build nothing more.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(package_doc_dir share/doc/${PROJECT_NAME})

# Debian wants the changelog compressed, reproducibly (no name or time in the gzip header).
set(package_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${package_changelog}
  COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog' > '${package_changelog}'"
  DEPENDS packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${package_changelog})

install(FILES README.md packaging/copyright ${package_changelog} DESTINATION ${package_doc_dir})
install(DIRECTORY docs/schema/ DESTINATION ${package_doc_dir}/schema)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The tarnwick-storage developers <maintainers@users.noreply.c-seed-09874e7d.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "storage back end for the Windows games of a Linux gaming system")
set(CPACK_PACKAGE_DESCRIPTION
  "tarnwick-storage keeps the list of storage volumes that may hold games,\n"
  "installs permanent mounts for disks and network shares, lists the installed\n"
  "Lutris Wine games with their sizes, moves them between volumes with rsync,\n"
  "and removes a game together with its Steam shortcut and collection entries.\n"
  "A user interface runs it once per task and reads its results as JSON lines.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# util-linux and coreutils are essential, so they are named only with a version: the ones the
# program is tested with (Debian 12), whose findmnt, lsblk and du options it relies on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "rsync, util-linux (>= 2.38), mount, coreutils (>= 9.1), procps, systemd, pkexec")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
