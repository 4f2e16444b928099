# Where an install puts things: the GNU folders under the chosen prefix. Set before any target
# is made, so that every program and library takes the run-time search path below.
include(GNUInstallDirs)

# The program's own files (the help documents) have a folder of their own under the data folder,
# not under doc/: a system may drop the documentation folders, and the program opens these.
set(TW_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/tracewell")

# The project's shared libraries are its own, not the system's: they live in a folder of their own
# under the library folder, out of the loader's search path and its cache, and the programs find
# them through their run-time search path.
set(TW_INSTALL_PRIVLIBDIR "${CMAKE_INSTALL_LIBDIR}/tracewell")
# Installed programs find the project's shared libraries and their own files relative to where
# they are, so one install works under any prefix and can be moved as a whole.
file(RELATIVE_PATH tw_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}"
  "${CMAKE_INSTALL_PREFIX}/${TW_INSTALL_PRIVLIBDIR}")
file(RELATIVE_PATH TW_DATA_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
  "${CMAKE_INSTALL_FULL_DATADIR}/tracewell")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${tw_bin_to_lib}")
# The same folders for scripts that check an install (scripts/check-install.sh).
file(WRITE "${CMAKE_BINARY_DIR}/install-dirs.txt"
  "bindir=${CMAKE_INSTALL_BINDIR}\nlibdir=${TW_INSTALL_PRIVLIBDIR}\ndatadir=${CMAKE_INSTALL_DATADIR}\nincludedir=${CMAKE_INSTALL_INCLUDEDIR}\n")
