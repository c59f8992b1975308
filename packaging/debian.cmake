# The Debian package, built with `cpack` from a build folder:
#   cpack --config build/CPackConfig.cmake -B build/package
# Its runtime dependencies come from dpkg-shlibdeps on the installed program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "focus sessions and breaks, timed by when you are at the computer")
set(CPACK_PACKAGE_DESCRIPTION
    "Calmora counts down a focus session while the keyboard and mouse are in use, tells you when the
session has run into overtime and notices when you step away for a break. An always-on-top break
window reminds you to rest. Every session, overtime and break is kept in a log on your own computer,
and the main window shows today's totals.")
set(CPACK_PACKAGE_CONTACT "The Calmora developers <support@calmora.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CALMORA_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
