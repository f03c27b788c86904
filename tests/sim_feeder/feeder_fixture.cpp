/*
 * Drives the simulated feeder through real command blocks and gathers what each command brought
 * back. The read, scan and release methods build a block, run it as a transaction and pass the
 * outcome to Finish, which fetches sense data when the status is 2 and parses it by the layout of
 * that command generation. ReadPage repeats reads until a page is done, and the tag helpers turn
 * the received lines into short names for comparison. The command table adds the scan and release
 * commands that these methods send.
 */
#include "tests/sim_feeder/feeder_fixture.h"

#include "sim/engine/image_engine.h"

namespace feedertest {

namespace {

// Each byte is widened before shifting: a plain byte becomes a signed int, and 0x80 shifted by 24
// would not fit it. There is no bounds check, so callers make sure that at + 3 lies inside.
std::uint32_t BE32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::uint32_t BE24(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) << 16 | static_cast<std::uint32_t>(b[at + 1]) << 8 | b[at + 2];
}

SenseFields ParseNewSense(const Bytes& r)
{
    SenseFields s;
    // The last field takes bytes 27 to 30, hence 31. A shorter answer leaves the fields as
    // SenseFields sets them up.
    if (r.size() < 31) return s;
    s.key = r[5] & 0x0F;
    s.ili = (r[5] & 0x20) != 0;
    s.asc = r[7];
    s.ascq = r[8];
    s.info = BE32(r, 9);
    s.width = BE32(r, 19);
    s.lines = BE32(r, 23);
    s.bytes = BE32(r, 27);
    return s;
}

SenseFields ParseClassicSense(const Bytes& r)
{
    SenseFields s;
    // This layout ends with byte 31, so it needs all 32 bytes that Finish requests. Width and
    // lines have three bytes each here, not four.
    if (r.size() < 32) return s;
    s.key = r[2] & 0x0F;
    s.ili = (r[2] & 0x20) != 0;
    s.info = BE32(r, 3);
    s.asc = r[12];
    s.ascq = r[13];
    s.width = BE24(r, 22);
    s.lines = BE24(r, 25);
    s.bytes = BE32(r, 28);
    return s;
}

}  // namespace

// Starts from the default table and adds three handlers that only return the image engine's
// status. The unit to release is byte 11 of the second generation's block and byte 5 of the
// classic one.
sim::CommandTable TableWithScanCommands()
{
    sim::CommandTable table = sim::DefaultCommandTable();
    table.Register(sim::CommandGeneration::Classic, 0x1B, [](sim::CommandContext& ctx) {
        sim::CommandResult r;
        r.status = sim::ImageEngineStartScan(ctx.profile, ctx.state);
        return r;
    });
    table.Register(sim::CommandGeneration::Second, 0xE7, [](sim::CommandContext& ctx) {
        sim::CommandResult r;
        r.status = sim::ImageEngineReleaseUnit(ctx.state, ctx.block.Byte(11));
        return r;
    });
    table.Register(sim::CommandGeneration::Classic, 0x17, [](sim::CommandContext& ctx) {
        sim::CommandResult r;
        r.status = sim::ImageEngineReleaseUnit(ctx.state, ctx.block.Byte(5));
        return r;
    });
    return table;
}

sim::ImageJob RawJob(sim::LineKind kind, std::uint32_t pixels, std::uint32_t lines, sim::SideSelection sides,
                     std::uint8_t mode)
{
    sim::ImageJob job;
    job.format.kind = kind;
    job.format.pixels = pixels;
    // Derived from kind and pixels so that the two cannot disagree; 16 gray pixels make the
    // 16-byte lines the tests count with.
    job.format.bytesPerLine = sim::BytesPerLineOf(kind, pixels);
    job.linesPerSide = lines;
    job.sides = sides;
    job.transferMode = mode;
    return job;
}

// The client connects to served and the feeder is built on its device, so served must be declared
// before both: members are initialised in order of declaration.
FeederTest::FeederTest(sim::ModelProfile profile)
    : served("scanner0", std::move(profile), TableWithScanCommands()), client(served.Connect()), feeder(served.device)
{
}

ImageReadResult FeederTest::Finish(const simtest::Transaction& t, bool classic)
{
    ImageReadResult r;
    if (t.data) r.data = t.data->data;
    r.status = t.StatusByte();
    // Sense is fetched right after the failed command, before a test can send another. Any other
    // status, including a missing one, leaves r.sense empty.
    if (r.status == 2) {
        if (classic) {
            const simtest::Transaction s =
                simtest::Classic(*client, simtest::Block10{0x03, 0, 0, 0, 32, 0, 0, 0, 0, 0}, 32);
            if (s.data) r.sense = ParseClassicSense(s.data->data);
        } else {
            const simtest::Transaction s = simtest::SecondGeneration(*client, simtest::RequestSenseNew(), 44);
            if (s.data) r.sense = ParseNewSense(s.data->data);
        }
    }
    return r;
}

ImageReadResult FeederTest::ReadNew(std::uint32_t length)
{
    // The length goes into bytes 7 to 10, high byte first: 48 becomes 0, 0, 0, 0x30.
    const simtest::Block12 block{0xA8,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 static_cast<std::uint8_t>(length >> 24),
                                 static_cast<std::uint8_t>(length >> 16),
                                 static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length),
                                 0};
    return Finish(simtest::SecondGeneration(*client, block, length), false);
}

ImageReadResult FeederTest::ReadClassic(std::uint32_t length)
{
    // Only three bytes carry the length here, so it must stay below 16777216.
    const simtest::Block10 block{0x28,
                                 0,
                                 0,
                                 0,
                                 0x0A,
                                 0x0D,
                                 static_cast<std::uint8_t>(length >> 16),
                                 static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length),
                                 0};
    return Finish(simtest::Classic(*client, block, length), true);
}

ImageReadResult FeederTest::ScanClassic()
{
    return Finish(simtest::Classic(*client, simtest::Block10{0x1B, 0, 0, 0, 0, 0x80, 0, 0, 0, 0}, 0), true);
}

ImageReadResult FeederTest::ReleaseUnitNew(std::uint8_t unit)
{
    return Finish(simtest::SecondGeneration(*client, simtest::Block12{0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, unit}, 0),
                  false);
}

// Returns every read made, the last one included, so the caller can look at back() for the closing
// sense; that needs a limit above zero. An empty read also stops the loop, since a feeder that
// sends nothing would not finish a page.
std::vector<ImageReadResult> FeederTest::ReadPage(std::uint32_t length, std::size_t limit)
{
    std::vector<ImageReadResult> reads;
    const std::uint32_t before = feeder.PagesDone();
    while (reads.size() < limit) {
        reads.push_back(ReadNew(length));
        if (feeder.PagesDone() != before || reads.back().data.empty()) break;
    }
    return reads;
}

// Leaves the sheet number out, so lines of different sheets can share a name such as F3. A line
// without a tag gives "?".
std::string TagName(const Bytes& line)
{
    const auto tag = sim::ReadLineTag(line);
    if (!tag) return "?";
    return std::string(tag->side == sim::SheetSide::Front ? "F" : "B") + std::to_string(tag->line);
}

// Cuts the chunk into whole lines and marks a remainder: 40 bytes at 16 per line give two names
// and "partial". bytesPerLine must not be zero.
std::vector<std::string> TagNames(const Bytes& chunk, std::size_t bytesPerLine)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at + bytesPerLine <= chunk.size(); at += bytesPerLine) {
        names.push_back(TagName(Bytes(chunk.begin() + static_cast<std::ptrdiff_t>(at),
                                      chunk.begin() + static_cast<std::ptrdiff_t>(at + bytesPerLine))));
    }
    if (chunk.size() % bytesPerLine != 0) names.push_back("partial");
    return names;
}

}  // namespace feedertest
