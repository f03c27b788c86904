// The capture pipeline's side of the in-process object: Configure keeps the
// controller and the settings and makes the meta buffer; Produce reads one
// page into the payload, hands the page's record from the meta buffer to
// the payload and honours an abort; the named buffers go to the service.
#include <cstring>

#include "hal/service/hal_read_metadata.h"
#include "platform/sync/file_mappings.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "tests/fakes/capture_pipeline/fake_module_controller.h"
#include "tests/fakes/capture_pipeline/fake_payload.h"
#include "tests/fakes/recording_rasterbuffers/recording_registration.h"
#include "tests/hal_inproc/inproc_fixture.h"

namespace j82test {
namespace {

using capture_pipeline::CFakeModuleController;
using capture_pipeline::ControlKey;
using capture_pipeline::MakePayload;
using capture_pipeline::PayloadShape;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char16_t* kSettings = u"<Settings><Resolution>200</Resolution></Settings>";
constexpr const char16_t* kPageDocument =
    u"<Operation><Result><Format><Compression>None</Compression><BytesPerLine>640</BytesPerLine></Format>"
    u"<Address><Side>Back</Side><Page>2</Page></Address><ImageDimensions><Width>1234</Width></ImageDimensions>"
    u"</Result></Operation>";

// Writes bytes at the start of the named mapping (as the service does).
void WriteMapping(BSTR name, const std::vector<BYTE>& bytes)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes.size());
    ASSERT_NE(view, nullptr);
    std::memcpy(view, bytes.data(), bytes.size());
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

void PutField(std::vector<BYTE>& bytes, size_t index, uint64_t value)
{
    for (size_t i = 0; i < 8; ++i) bytes[index * 8 + i] = static_cast<BYTE>(value >> (8 * i));
}

std::vector<BYTE> CountingBytes(size_t count, BYTE first = 1)
{
    std::vector<BYTE> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(first + i);
    return bytes;
}

class PipelineTest : public InProcTest {
protected:
    void SetUp() override
    {
        InProcTest::SetUp();
        ASSERT_EQ(m_recording.Result(), S_OK);
        m_hal = Create<IPYRHAL>();
        ASSERT_NE(m_hal, nullptr);
        ASSERT_EQ(m_hal->QueryInterface(IID_IPYRModule, reinterpret_cast<void**>(&m_module.p)), S_OK);
        m_set = Make<IRasterBlocks>(CLSID_RasterBlocks);
        ASSERT_NE(m_set, nullptr);
        ASSERT_EQ(m_set->Initialize(4096, 4), S_OK);
        ASSERT_EQ(m_set->FirstBlock(), S_OK);
        m_recording.Log().Clear();
    }
    void TearDown() override
    {
        m_module.Release();
        m_hal.Release();
        m_set.Release();
        InProcTest::TearDown();
    }

    HRESULT Configure(IUnknown* controller, const char16_t* settings = kSettings, IPYRModule* precursor = nullptr)
    {
        CComBSTR text(settings);
        return m_module->Configure(0, precursor, nullptr, controller, text);
    }
    void OpenAndLock()
    {
        ASSERT_EQ(Open(m_hal), S_OK);
        ASSERT_EQ(Lock(m_hal), S_OK);
    }
    // The service's read leaves this record in the meta buffer.
    void ReadLeaves(std::vector<BYTE> record)
    {
        Hal().OnRead([record](BSTR, BSTR meta, LONG) {
            if (meta != nullptr && std::u16string(meta) != u"None") WriteMapping(meta, record);
        });
    }
    HRESULT Produce(PayloadShape shape = {}) { return m_module->Produce(MakePayload(m_set, shape)); }
    std::vector<std::string> SetCalls() { return m_recording.Log().CallsOf("RasterBlocks#1."); }
    std::vector<BYTE> FrontData() { return SideData(true); }
    std::vector<BYTE> BackData() { return SideData(false); }

    recording_rasterbuffers::RecordingRegistration m_recording;
    CComPtr<IPYRHAL> m_hal;
    CComPtr<IPYRModule> m_module;
    CComPtr<IRasterBlocks> m_set;

private:
    std::vector<BYTE> SideData(bool front)
    {
        LONG size = 0;
        (front ? m_set->GetFrontDataSize(&size) : m_set->GetBackDataSize(&size));
        std::vector<BYTE> bytes(static_cast<size_t>(size));
        LONG copied = 0;
        if (size > 0)
            (front ? m_set->GetFrontData(bytes.data(), size, &copied)
                   : m_set->GetBackData(bytes.data(), size, &copied));
        bytes.resize(static_cast<size_t>(copied));
        return bytes;
    }
};

// A precursor is refused, and the settings not sent, but the controller
// given is still the one kept from now on.
TEST_F(PipelineTest, ARefusedConfigureStillReplacesTheController)
{
    CComPtr<CFakeModuleController> first = CFakeModuleController::Make();
    CComPtr<CFakeModuleController> second = CFakeModuleController::Make();
    OpenAndLock();
    ASSERT_EQ(Configure(first), S_OK);
    Hal().Clear();
    EXPECT_EQ(Configure(second, kSettings, m_module), E_INVALIDARG);
    EXPECT_EQ(Configure(first, nullptr), E_INVALIDARG);
    EXPECT_EQ(Configure(second, nullptr), E_INVALIDARG);
    EXPECT_THAT(HalCalls(), IsEmpty());
    ReadLeaves(MetadataRecord(kPageDocument, {}, 0));
    EXPECT_EQ(Produce(), S_OK);
    EXPECT_EQ(first->AbortQueries(), 0);
    EXPECT_EQ(second->AbortQueries(), 1);
    // An object without the controller's interface leaves none.
    EXPECT_EQ(Configure(capture_pipeline::MakePlainObject()), S_OK);
    EXPECT_EQ(Produce(), S_OK);
    EXPECT_EQ(second->AbortQueries(), 1);
}

// The first Configure makes the 2 MiB meta buffer; later ones reuse it.
// Each returns what the service made of the settings.
TEST_F(PipelineTest, ConfigureMakesOneMetaBufferAndReturnsTheSettingsResult)
{
    OpenAndLock();
    Hal().Clear();
    Hal().AnswerOnce(ControlKey(PYRHAL_CC_SET_CURRENT), kHalDriverFailed);
    EXPECT_EQ(Configure(nullptr), kHalDriverFailed);
    Hal().AnswerOnce(ControlKey(PYRHAL_CC_SET_CURRENT), kHalInUse);
    EXPECT_EQ(Configure(nullptr), kHalInUse);
    EXPECT_EQ(Configure(nullptr), S_OK);
    const std::string set = "Control(0x00000008, \"<Settings><Resolution>200</Resolution></Settings>\")";
    EXPECT_THAT(HalCalls(), ElementsAre(set, set, set));
    // The buffer's name is the object's own (not one name every object
    // shares), and it is the name each read is given.
    const std::vector<std::string> calls = m_recording.Log().Calls();
    std::vector<std::string> names;
    const std::string create = ".Create(2097152, \"";
    for (const std::string& c : calls) {
        if (const size_t at = c.find(create); at != std::string::npos) {
            names.push_back(c.substr(at + create.size(), c.find('"', at + create.size()) - at - create.size()));
        }
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], testing::StartsWith("Global\\J82Meta_"));
    ReadLeaves(MetadataRecord(kPageDocument, {}, 0));
    EXPECT_EQ(Produce(), S_OK);
    EXPECT_THAT(HalCalls().back(), testing::EndsWith(", \"" + names[0] + "\", 3)"));
}

// Settings configured before the open reach the service right after it.
// A refusal there is the open's result, and the scanner is closed again:
// it is not left open while the client hears that the open failed. Until
// an open takes them (also after a close) settings wait for the next open.
TEST_F(PipelineTest, SettingsConfiguredBeforeTheOpenFollowIt)
{
    const std::string set = "Control(0x00000008, \"<Settings><Resolution>200</Resolution></Settings>\")";
    const std::string close = "Control(0x0000000F, null)";
    EXPECT_EQ(Configure(nullptr), S_OK);
    EXPECT_THAT(HalCalls(), IsEmpty());
    Hal().AnswerOnce(ControlKey(PYRHAL_CC_SET_CURRENT), kHalInUse);
    EXPECT_EQ(Open(m_hal), kHalInUse);
    EXPECT_THAT(HalCalls(),
                ElementsAre("create {13C72292-CC4F-4BAD-B085-9AEFDCF2214F}", ProcessIdLine(), OpenLine(), set, close));
    // The refused settings go with the next open again.
    Hal().Clear();
    EXPECT_EQ(Open(m_hal), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre(OpenLine(), set));
    // Sent once: the next open does not send them again; open, a Configure
    // sends its settings at once.
    Hal().Clear();
    EXPECT_EQ(Open(m_hal), S_OK);
    EXPECT_EQ(Configure(nullptr), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre(OpenLine(), set));
    // After a close they wait again.
    Hal().Clear();
    EXPECT_EQ(Control(m_hal, PYRHAL_CC_CLOSE), S_OK);
    EXPECT_EQ(Configure(nullptr), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre(close));
    EXPECT_EQ(Open(m_hal), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre(close, OpenLine(), set));
}

TEST_F(PipelineTest, WithoutConfigureThePageComesWithoutMetadata)
{
    OpenAndLock();
    Hal().Clear();
    EXPECT_EQ(Produce(), S_OK);
    CComBSTR name;
    CComPtr<IVBuffer> buffer;
    ASSERT_EQ(m_set->GetBuffer(&buffer.p), S_OK);
    ASSERT_EQ(buffer->GetName(&name), S_OK);
    EXPECT_THAT(HalCalls(), ElementsAre("Read(\"" + platform::Narrow(name.ToString()) + "\", \"None\", 3)"));
    for (const std::string& call : SetCalls()) {
        EXPECT_EQ(call.find("SetDescriptionXml"), std::string::npos) << call;
        EXPECT_EQ(call.find("Data("), std::string::npos) << call;
    }
}

TEST_F(PipelineTest, APayloadWithoutABlockSetIsRefusedUnread)
{
    OpenAndLock();
    Hal().Clear();
    EXPECT_EQ(m_module->Produce(nullptr), E_INVALIDARG);
    EXPECT_EQ(Produce({.blocks = false}), E_INVALIDARG);
    EXPECT_EQ(m_module->Produce(capture_pipeline::MakePlainObject()), E_INVALIDARG);
    EXPECT_THAT(HalCalls(), IsEmpty());
}

// The record's text goes to the payload's descriptor, its side data to the
// side the flag names; the block information makes the set take its
// buffer again.
TEST_F(PipelineTest, TheRecordGoesToThePayloadBySide)
{
    struct Case {
        uint64_t side;
        std::vector<BYTE> front;
        std::vector<BYTE> back;
    };
    const std::vector<BYTE> data = CountingBytes(9);
    const Case cases[] = {
        {0, data, {}},
        {1, {}, data},
        {2, CountingBytes(4, 1), CountingBytes(4, 5)},  // the ninth byte is dropped
        {7, {}, {}},
    };
    ASSERT_EQ(Configure(nullptr), S_OK);
    OpenAndLock();
    for (const Case& c : cases) {
        ASSERT_EQ(m_set->SetFrontData(nullptr, 0), S_OK);
        ASSERT_EQ(m_set->SetBackData(nullptr, 0), S_OK);
        m_recording.Log().Clear();
        ReadLeaves(MetadataRecord(kPageDocument, data, c.side));
        EXPECT_EQ(Produce(), S_OK) << c.side;
        EXPECT_EQ(FrontData(), c.front) << c.side;
        EXPECT_EQ(BackData(), c.back) << c.side;
        EXPECT_THAT(SetCalls(), Contains(testing::StartsWith("RasterBlocks#1.AttachBuffer("))) << c.side;
    }
    CComQIPtr<IRasterBlockDescriptor> descriptor(m_set.p);
    LONG width = 0, page = 0, side = -1;
    descriptor->GetWidth(&width);
    descriptor->GetPage(&page);
    descriptor->GetSide(&side);
    EXPECT_EQ(width, 1234);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(side, 1);

    // Without the descriptor and the block information: side data only.
    ReadLeaves(MetadataRecord(kPageDocument, data, 1));
    m_recording.Log().Clear();
    EXPECT_EQ(Produce({.descriptor = false, .info = false}), S_OK);
    for (const std::string& call : SetCalls()) {
        EXPECT_EQ(call.find("SetDescriptionXml"), std::string::npos) << call;
        EXPECT_EQ(call.find("AttachBuffer"), std::string::npos) << call;
    }
    EXPECT_THAT(SetCalls(), Contains(testing::StartsWith("RasterBlocks#1.SetBackData(9)")));
}

// A record that does not fit the buffer, or none at all, is not applied;
// after a good read that makes the page a failure. A record an earlier read
// left is not taken for the next page.
TEST_F(PipelineTest, ARecordThatDoesNotFitOrIsStaleIsNotApplied)
{
    ASSERT_EQ(Configure(nullptr), S_OK);
    OpenAndLock();
    const std::vector<BYTE> good = MetadataRecord(kPageDocument, CountingBytes(8), 0);
    auto with = [&good](size_t field, uint64_t value) {
        std::vector<BYTE> bytes = good;
        PutField(bytes, field, value);
        return bytes;
    };
    std::vector<BYTE> unterminated = good;
    unterminated[good.size() - 8 - 2] = 'x';  // the terminator of the text
    // The text's length in bytes with its terminator.
    const uint64_t textLength = 2 * std::char_traits<char16_t>::length(kPageDocument) + 2;
    const std::vector<std::vector<BYTE>> damaged = {
        with(1, textLength - 1),  // the terminator half inside the text's length
        with(0, 0x200000),        // text offset past the buffer
        with(0, 8),               // text inside the header
        with(1, 0x200000),        // text longer than the buffer
        with(1, 0),               // no text at all
        with(2, 0x1FFFFC),        // data running past the end
        with(3, 0xFFFFFFFFFFFFFFFF),
        unterminated,
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        ASSERT_EQ(m_set->SetFrontData(nullptr, 0), S_OK);
        m_recording.Log().Clear();
        ReadLeaves(damaged[i]);
        EXPECT_EQ(Produce(), E_FAIL) << i;
        EXPECT_THAT(FrontData(), IsEmpty()) << i;
        for (const std::string& call : SetCalls()) EXPECT_EQ(call.find("SetDescriptionXml"), std::string::npos) << i;
    }

    // A good page (also with an odd byte after the terminator inside the
    // text's length), then a read that writes nothing.
    for (const std::vector<BYTE>& page : {good, with(1, textLength + 1)}) {
        ASSERT_EQ(m_set->SetFrontData(nullptr, 0), S_OK);
        ReadLeaves(page);
        EXPECT_EQ(Produce(), S_OK);
        EXPECT_EQ(FrontData(), CountingBytes(8));
    }
    ASSERT_EQ(m_set->SetFrontData(nullptr, 0), S_OK);
    Hal().OnRead(nullptr);
    m_recording.Log().Clear();
    EXPECT_EQ(Produce(), E_FAIL);
    EXPECT_THAT(FrontData(), IsEmpty());
    // A failed read: its failure, and nothing applied.
    Hal().AnswerOnce("Read", kHalNotLocked);
    EXPECT_EQ(Produce(), kHalNotLocked);
    EXPECT_THAT(FrontData(), IsEmpty());
}

// An abort asked for after the page: the service cancels, the payload's
// batch ends, and the page reports E_ABORT whatever the read answered.
TEST_F(PipelineTest, AnAbortCancelsAfterTheReadAndEndsTheBatch)
{
    CComPtr<CFakeModuleController> controller = CFakeModuleController::Make();
    ASSERT_EQ(Configure(controller), S_OK);
    OpenAndLock();
    ReadLeaves(MetadataRecord(kPageDocument, {}, 0));
    EXPECT_EQ(Produce(), S_OK);
    for (HRESULT read : {S_OK, E_FAIL}) {
        controller->AnswerAbort(true);
        Hal().AnswerOnce("Read", read);
        Hal().Clear();
        m_recording.Log().Clear();
        EXPECT_EQ(Produce(), E_ABORT);
        const std::vector<std::string> calls = HalCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].rfind("Read(", 0), 0u);
        EXPECT_EQ(calls[1], "Control(0x0000000B, null)");
        EXPECT_THAT(SetCalls(), Contains("RasterBlocks#1.SetBoundary(6) = 0x00000000"));
        LONG boundary = 0;
        m_set->GetBoundary(&boundary);
        EXPECT_EQ(boundary, 6);
    }
    EXPECT_EQ(controller->AbortQueries(), 3);
}

// The meta buffer is mapped at the first page and its view kept for every
// page after; each page still gets its own record.
TEST_F(PipelineTest, TheMetaBufferIsMappedOnceForAllPages)
{
    ASSERT_EQ(Configure(nullptr), S_OK);
    OpenAndLock();
    m_recording.Log().Clear();
    for (BYTE page = 1; page <= 3; ++page) {
        ReadLeaves(MetadataRecord(kPageDocument, CountingBytes(4, page), 0));
        EXPECT_EQ(Produce(), S_OK);
        EXPECT_EQ(FrontData(), CountingBytes(4, page));
    }
    Hal().OnRead(nullptr);
    EXPECT_EQ(Produce(), E_FAIL);
    size_t maps = 0;
    size_t unmaps = 0;
    for (const std::string& call : m_recording.Log().Calls()) {
        maps += call.find(".Map(") != std::string::npos ? 1 : 0;
        unmaps += call.find(".Unmap(") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(maps, 1u);
    EXPECT_EQ(unmaps, 0u);
}

// The names go to the service as the text of an XML element, escaped.
TEST_F(PipelineTest, NamedBuffersGoToTheServiceEscaped)
{
    CComPtr<IPYRMemMgr> memory;
    ASSERT_EQ(m_hal->QueryInterface(IID_IPYRMemMgr, reinterpret_cast<void**>(&memory.p)), S_OK);
    CComBSTR name(u"Scan<1>&\"2\"");
    EXPECT_EQ(memory->CreateMMFile(name, 4096), E_NOTIMPL);
    ASSERT_EQ(Open(m_hal), S_OK);
    Hal().Clear();
    EXPECT_EQ(memory->CreateMMFile(name, 4096), S_OK);
    Hal().AnswerOnce(ControlKey(PYRHAL_CC_RELEASEVBUFF), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(memory->ReleaseMMFile(name), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(memory->ReleaseMMFile(nullptr), S_OK);
    EXPECT_THAT(HalCalls(),
                ElementsAre("Control(0x00000014, \"<Parameters><MMFName>Scan&lt;1&gt;&amp;&quot;2&quot;</MMFName>"
                            "<ReqSize>4096</ReqSize></Parameters>\")",
                            "Control(0x00000015, \"<Parameters><MMFName>Scan&lt;1&gt;&amp;&quot;2&quot;</MMFName>"
                            "</Parameters>\")",
                            "Control(0x00000015, \"<Parameters><MMFName></MMFName></Parameters>\")"));
}

}  // namespace
}  // namespace j82test
