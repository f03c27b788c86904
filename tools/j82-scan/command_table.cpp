// The client's commands with their options and help texts.
#include "tools/j82-scan/arguments.h"
#include "tools/j82-scan/commands.h"

namespace j82scan {

namespace {

// Shared by the rows that work on one opened scanner, so their help reads alike; Connect carries
// out the default by taking the front of the scanner list. The scan row spells out a device option
// of its own, because there it applies to the driver road only, and list has none since it names
// no single scanner.
const OptionSpec kDevice{"device", "PATH", "the scanner's device path (default: the first scanner list shows)"};

}  // namespace

// Adding a command takes a row here and a handler declared in commands.h. Some handlers check
// their options against a list of their own: CalibrateCommand and CountersCommand pass "device" to
// TakesOnly, so an option added to their rows must be added there too. CommandHelp compares the
// name with "scan" to add what the scanner offers, so that row cannot be renamed alone.
const std::vector<CommandSpec>& Commands()
{
    // Each row holds the name, a summary, the options, a longer text that is empty for all but
    // scan, and the handler. A null placeholder, as with overwrite, marks an option without a
    // value. The 2/3 in scan's text is 200 over 300 dpi: a line of 2550 pixels covers 8.5 inches
    // at 300 dpi, and scaled to 1700 it does so at 200.
    static const std::vector<CommandSpec> commands = {
        {"list", "the device paths of the connected scanners, one a line", {}, "", ListCommand},
        {"info", "the scanner's information document", {kDevice}, "", InfoCommand},
        {"counters", "the scanner's usage counters, one \"name value\" a line", {kDevice}, "", CountersCommand},
        {"scan",
         "scans a batch from the feeder into one file per image",
         {
             {"road", "hal|driver",
              "how the scan reaches the scanner: hal (default) through the in-process HAL J82IP and the HAL "
              "service J82HQ, which COM starts (j82-hal-install registers them); driver loads the driver "
              "library J82LD itself"},
             {"instance", "D", "the HAL service instance the HAL road opens, 0 to 9 (default 0)"},
             {"device", "PATH",
              "with --road driver: the scanner's device path (default: the first scanner list shows); the HAL "
              "road scans its service instance's scanner"},
             {"source", "simplex|duplex", "the front side only, or both (default duplex)"},
             {"mode", "color|gray|lineart", "the kind of image (default color)"},
             {"resolution", "DPI", "dots per inch, one the scanner offers (default 300)"},
             {"format", "jpeg|raw",
              "JPEG files as the scanner sends them (default), or raw lines written as PPM (color) or PGM "
              "(gray); line art is always a PBM bitmap"},
             {"batch", "PATTERN",
              "the file name, one %d for the page and one %s for the side, no folder (default page-%03d-%s "
              "and the image's own extension: .jpg, .ppm, .pgm or .pbm)"},
             {"out", "FOLDER", "the folder for the images (default: the current folder)"},
             {"overwrite", nullptr,
              "replace files of the batch's names that are already in the folder; without it the scan is "
              "refused before the scanner is opened when one is there"},
         },
         "The folder must be writable; that is checked before the scanner is opened, so no sheet is fed for\n"
         "nothing. Each side is said as it ends (\"page 1 Front done\") and then its page (\"page 1 done\").\n"
         "At 200 dpi the scanner scans 300 dpi across and 200 dpi down: a JPEG file says so in its header\n"
         "and shows right, but a PPM, PGM or PBM file holds no density and looks squashed unless it is\n"
         "scaled to 2/3 of its width; the page's line says so.\n",
         ScanCommand},
        {"calibrate",
         "calibrates the scanner, printing the progress until it is done",
         {kDevice},
         "",
         CalibrateCommand},
        {"reset-counter",
         "sets one usage counter (a name counters shows, but not ADFCount) back to 0",
         {{"counter", "NAME", "the counter to reset", true}, kDevice},
         "",
         ResetCounterCommand},
        {"update-firmware",
         "flashes the firmware image of a file into the scanner",
         {{"file", "PATH", "the J82 firmware image (a regular file)", true}, kDevice},
         "",
         UpdateFirmwareCommand},
        {"watch-buttons",
         "prints each button press until Ctrl-C, --count presses or --seconds",
         {{"count", "N", "stop after N presses"}, {"seconds", "S", "stop after S seconds"}, kDevice},
         "",
         WatchButtonsCommand},
    };
    return commands;
}

}  // namespace j82scan
