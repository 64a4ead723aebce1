# Read by cpack before each generator runs.  A Debian package's summary is
# the first line of its own description (CPACK_DEBIAN_<part>_DESCRIPTION):
# the project's one summary would be put before it, so it is left at
# CPack's default, which CPack leaves out.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
