#pragma once

// A small file system of a test's own, for the cases where a disk fills up
// or cannot be written: in a forked child, a mount namespace of the child's
// own and a fresh tmpfs mounted over a folder, which goes with the child.
#include <cstddef>
#include <string>

namespace j82test {

// The exit code of a child that could not have its file system: the
// machine allows no mount namespace here, and the case skips.
constexpr int kNoMountNamespace = 77;

// In the child: leaves the parent's mounts alone and mounts a tmpfs of
// `bytes` bytes over `folder` (which must exist). False when either step is
// refused.
bool MountSmallFileSystem(const std::string& folder, std::size_t bytes);

}  // namespace j82test
