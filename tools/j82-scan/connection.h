#pragma once

// The driver library with the scanner list, and the scanner a command works
// on: opened (and, for the commands that need it, locked) on the device the
// person named, else on the first one listed. Unlocked and closed when the
// connection ends.
#include <string>
#include <vector>

#include "tools/j82-scan/arguments.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/online_event.h"

namespace j82scan {

struct Connection {
    DriverLibrary driver;
    std::vector<std::u16string> scanners;
    std::u16string device;
    HeldOnlineEvent online;
    void* handle = nullptr;

    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

// Loads the driver and lists the scanners; with open, also opens the one of
// --device (or the first). False with the reason on failure.
bool Connect(const Arguments& args, Connection& c, std::string& error, bool open);

// Locks the opened scanner for this process, waiting for another holder
// up to ten seconds.
bool LockScanner(Connection& c, std::string& error);

}  // namespace j82scan
