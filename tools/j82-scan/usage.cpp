#include "tools/j82-scan/usage.h"

namespace j82scan {

void PrintUsage(std::FILE* to)
{
    std::fputs(
        "usage: j82-scan list\n"
        "       j82-scan info [--device PATH]\n"
        "       j82-scan counters [--device PATH]\n"
        "       j82-scan scan [--road hal|driver] [--instance D] [--device PATH] [--source simplex|duplex]\n"
        "                     [--mode color|gray|lineart] [--resolution DPI] [--format jpeg|raw]\n"
        "                     [--batch PATTERN] [--out FOLDER]\n"
        "       j82-scan calibrate [--device PATH]\n"
        "       j82-scan reset-counter --counter NAME [--device PATH]\n"
        "       j82-scan update-firmware --file PATH [--device PATH]\n"
        "       j82-scan watch-buttons [--count N] [--seconds S] [--device PATH]\n"
        "       j82-scan --help\n"
        "\n"
        "  list             the device paths of the connected scanners\n"
        "  info             the scanner's information document\n"
        "  counters         the scanner's usage counters, one \"name value\" a line\n"
        "  scan             scans a batch from the feeder into one file per image\n"
        "  calibrate        calibrates the scanner, printing the progress until it is done\n"
        "  reset-counter    sets one usage counter (a name counters shows, but not\n"
        "                   ADFCount) back to 0\n"
        "  update-firmware  flashes the firmware image of a file into the scanner\n"
        "  watch-buttons    prints each button press until Ctrl-C, --count presses or\n"
        "                   --seconds\n"
        "\n"
        "  --road      how scan reaches the scanner: hal (default) through the in-process\n"
        "              HAL J82IP and the HAL service J82HQ, which COM starts (j82-hal-install\n"
        "              registers them); driver loads the driver library J82LD itself\n"
        "  --instance  the HAL service instance the HAL road opens, 0 to 9 (default 0)\n"
        "  --device    the scanner's device path (default: the first scanner listed); on\n"
        "              the HAL road the service instance's own scanner is scanned\n"
        "  --batch     file name pattern, one %d for the page and one %s for the side\n"
        "              (default page-%03d-%s and the image's own extension: .jpg,\n"
        "              .ppm or .pgm for raw images, .pbm for line art)\n"
        "  --out       folder for the images (default: the current folder)\n"
        "\n"
        "calibrate, reset-counter, update-firmware, watch-buttons and scan lock the\n"
        "scanner while they work. Exit codes: 0 done, 1 failed, 2 a command line\n"
        "that is not understood.\n",
        to);
}

}  // namespace j82scan
