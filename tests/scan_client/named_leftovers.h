#pragma once

// What the processes of a run left in the system root's named-object
// table: every named event, semaphore and mapping still held by a process
// other than this one (after the table dropped the holders that died), and
// every mapping file without its object.
#include <string>
#include <vector>

namespace scanclienttest {

std::vector<std::string> NamedObjectsLeftBehind();

}  // namespace scanclienttest
