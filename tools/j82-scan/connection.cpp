/*
 * Brings a command from its arguments to an opened and, where asked, locked scanner. Connect loads
 * the driver, lists the scanners, chooses a device and opens it; LockScanner then works on the
 * handle this leaves in the Connection. The destructor gives both back, so a command can return
 * early without any cleanup.
 */
#include "tools/j82-scan/connection.h"

#include "driver/api/lld_control_codes.h"
#include "platform/base/wide_string.h"
#include "sim/system_root_check.h"
#include "tools/j82-scan/device_list.h"

namespace j82scan {

namespace {

// 10000 is 0x2710, so LockScanner sends the bytes 10 27 00 00.
constexpr DWORD kLockTimeoutMs = 10000;

}  // namespace

Connection::~Connection()
{
    if (handle != nullptr) {
        // The unlock needs the handle and so comes before the close; it is sent whether or not
        // LockScanner was called.
        driver.Request(handle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, false);
        driver.Close(handle);
    }
}

bool Connect(const Arguments& args, Connection& c, std::string& error, bool open)
{
    if (error = sim::SystemRootProblem(); !error.empty()) return false;
    if (!c.driver.Load(error)) return false;
    const auto list = c.driver.Request(nullptr, PYRLLD_CC_GET_SCANNERS);
    if (!list.ok) {
        error = "the scanner list failed: " + list.error;
        return false;
    }
    c.scanners = DevicePathsOf(list.xmlOut);
    // Without open the handle stays null, and the destructor sends nothing.
    if (!open) return true;
    const std::string device = Option(args, "device", "");
    if (!device.empty()) {
        c.device = platform::Utf8ToUtf16(device);
    } else if (!c.scanners.empty()) {
        c.device = c.scanners.front();
    } else {
        error = "no scanner is connected";
        return false;
    }
    // Held as a member, so it outlasts the unlock and close in the destructor's body.
    if (!c.online.Hold(c.device, error)) return false;
    c.handle = c.driver.Open(c.device, error);
    if (c.handle == nullptr) {
        error = "cannot open the scanner: " + error;
        return false;
    }
    return true;
}

bool LockScanner(Connection& c, std::string& error)
{
    // The wait travels as a little-endian DWORD.
    const BYTE timeout[4] = {kLockTimeoutMs & 0xFF, (kLockTimeoutMs >> 8) & 0xFF, (kLockTimeoutMs >> 16) & 0xFF,
                             (kLockTimeoutMs >> 24) & 0xFF};
    const auto lock = c.driver.RequestWithBuffers(c.handle, PYRLLD_CC_LOCK_SCANNER, nullptr, timeout, sizeof(timeout),
                                                  nullptr, nullptr, false);
    if (!lock.ok) {
        error = "cannot lock the scanner: " + lock.error;
        return false;
    }
    return true;
}

}  // namespace j82scan
