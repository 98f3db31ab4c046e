# The Debian package, made by CPack from the install rules:
#     cmake -S . -B build-deb -DFOLIMAR_DEBIAN_PACKAGE=ON -DFOLIMAR_TESTS=OFF
#     cmake --build build-deb && (cd build-deb && cpack -G DEB)
# Debian wants its manual pages compressed, each program's page a link to the one page, and the
# package's copyright and changelog in its doc folder; so a package build installs those in
# place of the plain pages.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folimar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Folimar developers <folimar@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rearranges the pages of DVI files: N-up, booklets, selections")
# The long description below the summary line; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Folimar rearranges the pages of a DVI file, the output of TeX, into a new DVI
file: the even or the odd pages, pages in reverse order, several pages on one
sheet, booklets, or any selection of pages, with blank pages where asked. Its
print jobs fit the pages to the sheet through the file's magnification, so
that dvips prints the result at the right size with no option.

The package holds both editions, folimar-0.8 and folimar-0.8b, their manual
page and their bash completion.")
set(CPACK_DEBIAN_PACKAGE_SECTION tex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The package installs into /usr, whatever the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

find_program(FOLIMAR_GZIP gzip REQUIRED)
set(package_files ${CMAKE_CURRENT_BINARY_DIR}/package)
# -n: no name or time in the files, so that two builds make the same package.
add_custom_command(OUTPUT ${package_files}/folimar.1.gz ${package_files}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}
  COMMAND ${FOLIMAR_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/folimar.1 > ${package_files}/folimar.1.gz
  COMMAND ${FOLIMAR_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    > ${package_files}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/folimar.1 ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(folimar_package_files ALL
  DEPENDS ${package_files}/folimar.1.gz ${package_files}/changelog.gz)
file(MAKE_DIRECTORY ${package_files})
foreach(edition 0.8 0.8b)
  file(CREATE_LINK folimar.1.gz ${package_files}/folimar-${edition}.1.gz SYMBOLIC)
endforeach()
install(FILES ${package_files}/folimar.1.gz ${package_files}/folimar-0.8.1.gz
  ${package_files}/folimar-0.8b.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_files}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/folimar)

include(CPack)
