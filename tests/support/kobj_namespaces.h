// Sweeping the kernel-object namespaces that test processes make for themselves.
//
// A test process often names a namespace after its own pid ("app-test-<pid>") so that it meets
// no other process's objects. Objects it never closes (the settings writer lives until the
// process is gone) or that a child left when it was killed stay there as files after the
// process ended: the kernel drops the holds, not the names, and since nobody opens that
// namespace again, nobody sweeps it. Every test program sweeps at its exit: its own pid's
// namespaces, and those whose owning pid is dead, when nothing but itself holds anything in
// them. A namespace that another living process holds an object of, whose owner still runs, or
// that holds anything but objects (a folder, a file not named as one), is left as it is.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// Where the kernel-object layer keeps its namespaces.
inline constexpr const char* kKobjRoot = "/dev/shm/tracewell-kobj";

// The owner of a namespace named "<anything>-<pid>" (a decimal pid of at most seven digits,
// as pid_max allows); 0 for any other name.
pid_t NamespaceOwner(const std::string& name);

// Removes, under root, this user's namespace folders whose owner (by name) is self or a process
// that is gone, when no process other than self holds any of their objects. Holds are read from
// /proc/locks; the namespace's lock is taken as the layer takes it, so that no process opens an
// object while its folder goes. Returns how many folders went.
size_t SweepTestNamespaces(const std::string& root, pid_t self);

}  // namespace testsupport
