# The Debian package, made by CPack from the installation rules:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#         -DTIDYLIST_TESTS=OFF -DTIDYLIST_BENCH=OFF
#   cmake --build build-package --target tidylist tidylist_man_page
#   (cd build-package && cpack -G DEB)
# scripts/package.sh does exactly this.
set(TIDYLIST_MAINTAINER "TIDYLIST maintainers <maintainers@tidylist.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME tidylist)
set(CPACK_PACKAGE_VENDOR "TIDYLIST")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TIDYLIST_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "file-listing keeper for bulletin-board uploads")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TIDYLIST_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The long description; CPack puts the summary above it and indents it as
# Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"tidylist keeps a bulletin board's plain-text DIR listings in step with the
files that callers upload. For every new file in the upload directory it
finds a description (the archive's FILE_ID.DIZ, an entry of another
listing, a README inside the archive), cleans it, and appends the file's
entry to a DIR listing; by a key-word table that the sysop keeps, it moves
files and entries into the file areas where they belong.
.
It runs unattended from cron or a maintenance batch, or as a full-screen
80x25 menu for maintaining the key-word table. DOS paths map onto host
directories; ZIP and LZH archives are read with libarchive, and the host's
unzip, zip, arj, lhasa, jlha and unar do the rest.")

# The libraries (libc, libstdc++, SQLite, ncursesw, libarchive, OpenSSL's
# libcrypto for the content digests) are found by
# dpkg-shlibdeps and added to these. unzip and zip handle the ZIP uploads,
# most of a board's files; the other archivers are only needed for their
# own formats.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip, zip")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "arj, lhasa, jlha-utils, unar")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arc, sqlite3")

include(CPack)
