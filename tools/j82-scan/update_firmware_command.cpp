// update-firmware: flashes a firmware image from a file into the scanner.
// The file is the master image; this model has no second processor, so the
// request's Firmware document places the master alone at the block's start.
// The driver checks the image's identification before anything is sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "driver/firmware/firmware_document.h"
#include "driver/firmware/firmware_images.h"
#include "platform/base/wide_string.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"

namespace j82scan {

namespace {

// The whole of a regular file, no larger than the driver takes: anything
// else (a folder, a device that reads without end) is refused before a byte
// is read.
bool ReadImageFile(const std::string& path, std::vector<BYTE>& image, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = path + " is not a file";
        ok = false;
    } else if (info.st_size == 0) {
        error = path + " is empty";
        ok = false;
    } else if (static_cast<std::uint64_t>(info.st_size) > kLargestFirmwareImage) {
        error = path + " is larger than a firmware image can be (" + std::to_string(kLargestFirmwareImage) + " bytes)";
        ok = false;
    }
    if (ok) {
        image.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < image.size()) {
            const ssize_t n = read(fd, image.data() + done, image.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot read " + path + (n < 0 ? std::string(": ") + std::strerror(errno) : " whole");
                ok = false;
            } else {
                done += static_cast<std::size_t>(n);
            }
        }
    }
    close(fd);
    return ok;
}

}  // namespace

int UpdateFirmwareCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device", "file"}, error)) return RefuseArguments(args, error);
    const std::string path = Option(args, "file", "");
    if (path.empty()) return RefuseArguments(args, "update-firmware needs --file PATH");
    std::vector<BYTE> image;
    if (!ReadImageFile(path, image, error)) return Fail(error);

    Connection c;
    if (!Connect(args, c, error, true)) return Fail(error);
    if (!LockScanner(c, error)) return Fail(error);
    const std::u16string document = u"<Firmware><Master Size=\"" + platform::Utf8ToUtf16(std::to_string(image.size())) +
                                    u"\" Offset=\"0\"/></Firmware>";
    std::fprintf(stderr, "flashing %zu bytes from %s ...\n", image.size(), path.c_str());
    const auto flash = c.driver.RequestWithBuffers(c.handle, PYRLLD_CC_WRITE_FIRMWARE, document.c_str(), image.data(),
                                                   image.size(), nullptr, nullptr, false);
    if (!flash.ok) {
        // The driver refuses a file that is no firmware image with a code
        // of its own; the person is told what it means first.
        if (CheckFirmwareImageBytes(image, {}) != FirmwareImageCheck::Good) {
            return Fail(path + " is not a J82 firmware image; the driver refused it: " + flash.error);
        }
        return Fail("the firmware update failed: " + flash.error);
    }
    std::printf("firmware of %zu bytes written from %s\n", image.size(), path.c_str());
    return 0;
}

}  // namespace j82scan
