# The Debian package: cpack -G DEB in the build folder makes quelto_<version>_<arch>.deb from
# the install rules, with its dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quelto maintainers")
set(CPACK_PACKAGE_CONTACT "Quelto maintainers <maintainers@quelto.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for sealing and sending tender offers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Release builds carry debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quelto.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack makes the long description of the control file from these lines (kept short: Debian
# shows them as they are).
set(CPACK_PACKAGE_DESCRIPTION "Quelto is the desktop client of an electronic procurement service. A
bidder collects the documents of each offer envelope, seals them into one
encrypted package that only the tender's private key opens, sends it to the
service and keeps a receipt. The tender committee fetches the packages, opens
them and sends the opened price documents back for ranking.

The package also holds quelto-pack, a command-line tool that seals, opens,
inspects and verifies packages.")
include(CPack)
