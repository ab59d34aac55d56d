# The Debian package of the installed files (scripts/package.sh): the helper, kiv-sim and their
# manual pages. Its dependencies are the shared libraries the binaries need, as dpkg-shlibdeps
# finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiv-macos-helper)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kiv_macos_helper developers <kiv@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "inserts and corrects text in the focused application, for dictation and snippet hosts")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
