# Run while installing: writes ovra-sender.pc with the prefix the tree is installed under, so pkg-config prints
# clean absolute paths (-I/usr/include, not -I/usr/lib/pkgconfig/../../include). A tree moved after installing is
# found with `pkg-config --define-prefix`, which puts the file's own location in place of the prefix.
# Set beforehand: OVRA_PC_TEMPLATE, OVRA_PC_WORK (a folder of the build tree), OVRA_LIBDIR, OVRA_PC_DIR and
# OVRA_SENDER_VERSION.
get_filename_component(OVRA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
# One file per prefix: installs into different prefixes may run at once.
string(MD5 prefix_key "${OVRA_PC_PREFIX}")
set(pc_file "${OVRA_PC_WORK}/${prefix_key}/ovra-sender.pc")
configure_file("${OVRA_PC_TEMPLATE}" "${pc_file}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${OVRA_PC_DIR}" TYPE FILE FILES "${pc_file}")
