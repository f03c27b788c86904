// update-firmware: flashes a firmware image from a file into the scanner.
// The file is the master image; this model has no second processor, so the
// request's Firmware document places the master alone at the block's start.
// The driver checks the image's identification before anything is sent.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "platform/base/wide_string.h"
#include "tools/j82-scan/commands.h"
#include "tools/j82-scan/connection.h"

namespace j82scan {

namespace {

bool ReadImageFile(const std::string& path, std::vector<BYTE>& image, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (image.empty()) {
        error = path + " is empty";
        return false;
    }
    return true;
}

}  // namespace

int UpdateFirmwareCommand(const Arguments& args)
{
    std::string error;
    if (!TakesOnly(args, {"device", "file"}, error)) return RefuseArguments(error);
    const std::string path = Option(args, "file", "");
    if (path.empty()) return RefuseArguments("update-firmware needs --file PATH");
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
    if (!flash.ok) return Fail("the firmware update failed: " + flash.error);
    std::printf("firmware of %zu bytes written from %s\n", image.size(), path.c_str());
    return 0;
}

}  // namespace j82scan
