# Run by `cmake --install`: writes the service unit for the prefix given to this install
# (--prefix, or the configured one), so the unit always starts the program it is installed
# with. Set before: talisk_unit_template, talisk_unit_scratch, talisk_bindir (relative to the
# prefix, or absolute).
if(IS_ABSOLUTE "${talisk_bindir}")
  set(CMAKE_INSTALL_FULL_BINDIR "${talisk_bindir}")
else()
  set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${talisk_bindir}")
endif()
configure_file("${talisk_unit_template}" "${talisk_unit_scratch}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${talisk_unit_scratch}")
