# Run when installing: writes the menu entry with the show's installed path. Given games_dir
# (absolute, or relative to the prefix), entry_in and entry_out.
if(IS_ABSOLUTE "${games_dir}")
  set(EMBERBOX_INSTALLED_PROGRAM "${games_dir}/emberbox")
else()
  set(EMBERBOX_INSTALLED_PROGRAM "${CMAKE_INSTALL_PREFIX}/${games_dir}/emberbox")
endif()
configure_file("${entry_in}" "${entry_out}" @ONLY)
