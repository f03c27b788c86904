// SET WINDOW in both generations, SCAN and OBJECT POSITION.
#include <string>
#include <variant>

#include "driver/device/engine_command_block.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/window_data_new.h"
#include "support/utilities/format_utils.h"

namespace {

// One line of the window's data log: the field's name and how it shows.
struct WindowLogLine {
    const char16_t* name;
    // The alternative held here picks both the Get overload and the format in WindowLogText, so a
    // new field type needs a branch there as well.
    std::variant<ByteField, WordField, DWordField, BytesField> field;
    // Read only for a ByteField; words, double words and byte runs have one fixed format each,
    // whatever this flag says.
    bool hex = false;  // bytes as 0x%02X, else decimal
};

// The standard descriptor (bytes 0-64), in record order.
const WindowLogLine kWindowLogLines[] = {
    {u"Identify", WindowField::Identify, true},
    {u"Reserved", WindowField::Reserved, true},
    {u"XRes", WindowField::XRes},
    {u"YRes", WindowField::YRes},
    {u"XStart", WindowField::XStart},
    {u"YStart", WindowField::YStart},
    {u"Width", WindowField::Width},
    {u"Length", WindowField::Length},
    {u"Brightness", WindowField::Brightness},
    {u"Threshold", WindowField::Threshold},
    {u"Contrast", WindowField::Contrast},
    {u"ImageComp", WindowField::ImageComp},
    {u"BitsPerChannel", WindowField::BitsPerChannel},
    {u"HalftoneNum", WindowField::HalftoneNum},
    {u"RIF", WindowField::RIF, true},
    {u"BitOrder", WindowField::BitOrder},
    {u"CompressType", WindowField::CompressType},
    {u"CompressArg", WindowField::CompressArg},
    {u"wPaperLength", WindowField::wPaperLength},
    {u"Reserved2", WindowField::Reserved2},
    {u"VendorSP", WindowField::VendorSP, true},
    {u"VSPLength", WindowField::VSPLength},
    {u"ADF", WindowField::ADF, true},
    {u"Highlight", WindowField::Highlight},
    {u"Shadow", WindowField::Shadow},
    {u"PixelNum", WindowField::PixelNum},
    {u"LineNum", WindowField::LineNum},
    {u"UseTrans", WindowField::UseTrans, true},
    {u"IRExposureFactor", WindowField::IRExposureFactor},
    {u"RExposure", WindowField::RExposure},
    {u"GExposure", WindowField::GExposure},
    {u"BExposure", WindowField::BExposure},
    {u"SetCapEx1", WindowField::SetCapEx1, true},
    {u"AutofocusLinesPerSteps", WindowField::AutofocusLinesPerSteps},
    {u"HiBytePixelNum", WindowField::HiBytePixelNum},
    {u"HiByteLineNum", WindowField::HiByteLineNum},
    {u"BackgroundLines", WindowField::BackgroundLines},
    {u"PagesPerJob", WindowField::PagesPerJob},
    {u"MFDenable", WindowField::MFDenable, true},
    {u"MFDlevel", WindowField::MFDlevel},
};

// Turns the header fields and every table line into one text, a field per line, in the table's
// order. The window is only read, so the values shown are those the caller passed, before any wire
// form is built from them.
std::u16string WindowLogText(const SetWindowData& window)
{
    const auto reserved = window.Data.Get(SetWindowHeaderField::Reserved);
    std::u16string text = u"\nData.Reserved: " + FormatByteList(reserved.data(), reserved.size());
    text += FormatString(u"\nData.Length: 0x%04X\n", window.Data.Get(SetWindowHeaderField::Length));
    for (const WindowLogLine& line : kWindowLogLines) {
        const std::u16string name = std::u16string(u"Desc.") + line.name + u": ";
        // get_if yields null for every alternative but the one held, so exactly one branch runs
        // for each line.
        if (const auto* f = std::get_if<ByteField>(&line.field)) {
            text += name + FormatString(line.hex ? u"0x%02X\n" : u"%d\n", window.Desc.Get(*f));
        } else if (const auto* w = std::get_if<WordField>(&line.field)) {
            // A WORD widens to int without loss, so 65535 still shows as a positive number under
            // %d.
            text += name + FormatString(u"%d\n", window.Desc.Get(*w));
        } else if (const auto* d = std::get_if<DWordField>(&line.field)) {
            // Unsigned on purpose: with %d a value from 0x80000000 up would show as negative.
            text += name + FormatString(u"%u\n", window.Desc.Get(*d));
        } else {
            // BytesField is the one alternative left at this point, so std::get cannot throw here.
            const auto run = window.Desc.Get(std::get<BytesField>(line.field));
            text += name + FormatByteList(run.data(), run.size()) + u"\n";
        }
    }
    return text;
}

}  // namespace

// Sends the classic SET WINDOW as a single write command: the block announces the length and the
// payload follows in the data phase. The caller's window is const and stays usable for a later
// call.
bool CEngineInterface::SetWindow(const SetWindowData& window)
{
    LOG_INFO_MSG(u"SetWindow Entered");
    // The level is tested first because the text is costly to build: it walks the whole table and
    // allocates for every field. It goes out through %s so that nothing in it is taken as a
    // format.
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"%s", WindowLogText(window).c_str());
    // The wire form is built apart, so the caller's block stays in host order.
    std::vector<BYTE> payload = ClassicSetWindowPayload(window);
    // The length in the block and the payload's size come from two functions working on the same
    // window. Keep both in step when the payload changes, or the block announces a different count
    // from the one the data phase sends.
    const EngineCommandBlock cdb = BuildSetWindowBlock(ClassicSetWindowTransferLength(window));
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), payload.data(),
                                      static_cast<DWORD>(payload.size()), kDataOut);
    LOG_INFO_MSG(u"SetWindow Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Sends the second-generation SET WINDOW. Unlike SetWindow it takes the window by non-const
// reference, because the drop-out clearing works on the caller's own descriptor, and the caller
// sees that change after the return.
bool CEngineInterface::SetWindowNew(SetWindowData& window)
{
    LOG_INFO_MSG(u"SetWindowNew Entered");
    // Has to run before the payload is built, since the payload is made from this descriptor and
    // would otherwise still carry the conflicting setting.
    ClearConflictingDropOut(window.Desc);
    // Besides the descriptor, two ability flags of this object shape the payload, so the same
    // window can give different bytes on different engines.
    WindowDataNew payload = BuildWindowDataNew(window.Desc, WindowDataNewFlags{.abilityFlag1 = m_bAbilityFlag1,
                                                                               .abilityFlag7 = m_bAbilityFlag7});
    if (J82_DATA_LOG_ON(this, LOG_INFO)) {
        // Dumps the finished payload bytes, where SetWindow logs the named fields of its input.
        _LogDataFmtInfo(u"%s", engine_ops::BytesText(payload.bytes.data(), payload.bytes.size()).c_str());
    }
    const EngineCommandBlock cdb = BuildSetWindowNewBlock();
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), payload.bytes.data(),
                                      static_cast<DWORD>(payload.bytes.size()), kDataOut);
    // Follows the window just passed in and not the result of the command: source code 0 turns the
    // flag on, any other code turns it off.
    m_bBackgroundCheck = WindowSourceCode(window.Desc) == 0;
    LOG_INFO_MSG(u"SetWindowNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::Scan()
{
    LOG_INFO_MSG(u"Scan Entered");
    // The log lines below read their flags back from this block, so they show what is really sent.
    // With byte 5 at 0x80, for example, the preview test gives false and the quality test true.
    const EngineCommandBlock cdb = BuildScanBlock();
    if (J82_DATA_LOG_ON(this, LOG_INFO)) {
        // Byte 5 of the block: bit 7 asks for the full quality scan, bit 6
        // would ask for a preview.
        _LogDataFmtInfo(u"Preview: [%s]\n", engine_ops::TrueFalse((cdb.bytes[5] & 0x40) != 0));
        _LogDataFmtInfo(u"Quality: [%s]\n", engine_ops::TrueFalse((cdb.bytes[5] & 0x80) != 0));
    }
    // SCAN goes out here without a data phase; true means that the command and its status went
    // through, and no image data has been read yet.
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kNoData);
    LOG_INFO_MSG(u"Scan Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::ObjectPosition()
{
    LOG_INFO_MSG(u"ObjectPosition Entered");
    const EngineCommandBlock cdb = BuildObjectPositionBlock();
    // Byte 1 is taken from the built block, so the log follows any change made in the builder.
    LOG_INFO_MSG(u"Position: 0x%02X", cdb.bytes[1]);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kNoData);
    LOG_INFO_MSG(u"ObjectPosition Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Sends nothing to the device and reports success, so a caller that runs the same sequence for
// both generations is not stopped here. True therefore says nothing about the position of a sheet,
// and the last error keeps its earlier value.
bool CEngineInterface::ObjectPositionNew()
{
    LOG_INFO_MSG(u"ObjectPositionNew Entered");
    LOG_INFO_MSG(u"Function not supported");
    LOG_INFO_MSG(u"ObjectPositionNew Exit. [%s]", engine_ops::TrueFalse(true));
    return true;
}
