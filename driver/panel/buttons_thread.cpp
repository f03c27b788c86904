// The button thread: waits on a device handle of its own for the scanner's
// device events and latches the button presses they carry.
//
// It works only with its context (the device path, its events, its logger),
// never with the driver object that started it. Its end event is looked at
// before every wait and during every back-off, so a stop request is answered
// within one round. After a failed wait it backs off before asking again: a
// device that refuses every wait (access denied, not connected) is reopened
// at most once a back-off, never in a tight loop.
#include "driver/api/lld_result_codes.h"
#include "driver/panel/button_latch.h"
#include "driver/panel/device_event_record.h"
#include "driver/session/button_thread_context.h"
#include "platform/devices/devices.h"
#include "platform/devices/usbscan.h"
#include "platform/sync/sync.h"

namespace {

// The pause after a failed device-event wait before the next one.
constexpr DWORD kRetryBackOffMs = 100;

enum class Round : std::uint8_t { Again, Reopen, End };

HANDLE OpenEventHandle(const std::u16string& path)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM | FILE_FLAG_OVERLAPPED, nullptr);
}

bool RefusedByDevice(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_DEVICE_NOT_CONNECTED; }

class ButtonEventLoop {
public:
    explicit ButtonEventLoop(ButtonThreadContext& context) : m_context(context) {}
    ~ButtonEventLoop()
    {
        CloseDevice();
        if (m_overlappedEvent != nullptr) CloseHandle(m_overlappedEvent);
    }
    ButtonEventLoop(const ButtonEventLoop&) = delete;
    ButtonEventLoop& operator=(const ButtonEventLoop&) = delete;

    void Run()
    {
        m_overlappedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_overlappedEvent == nullptr) {
            LOG_ERROR_OF(&m_context.log, u"ButtonsThread failed because CreateEvent() failed");
            m_context.status = LLD_ERR_NO_MEMORY;
            return;
        }
        m_device = OpenEventHandle(m_context.devicePath);
        if (m_device == INVALID_HANDLE_VALUE) {
            LOG_ERROR_OF(&m_context.log, u"ButtonsThread failed because CreateFile() failed");
            m_context.status = LLD_ERR_NOT_CONNECTED;
            return;
        }
        m_record.fill(0);
        for (;;) {
            if (EndRequested(0)) return;
            Round round = WaitOnce();
            if (round == Round::End) return;
            if (round == Round::Reopen) {
                CloseDevice();
                if (EndRequested(kRetryBackOffMs)) return;
                m_device = OpenEventHandle(m_context.devicePath);
                if (m_device == INVALID_HANDLE_VALUE) {
                    m_context.status = LLD_ERR_NOT_CONNECTED;
                    return;
                }
            }
        }
    }

private:
    bool EndRequested(DWORD waitMs) { return WaitForSingleObject(m_context.hEndEvent, waitMs) != WAIT_TIMEOUT; }

    void CloseDevice()
    {
        if (m_device != INVALID_HANDLE_VALUE) CloseHandle(m_device);
        m_device = INVALID_HANDLE_VALUE;
    }

    // One device-event wait, and what it brought.
    Round WaitOnce()
    {
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_overlappedEvent;
        ResetEvent(m_overlappedEvent);
        DWORD returned = 0;
        if (!DeviceIoControl(m_device, IOCTL_WAIT_ON_DEVICE_EVENT, nullptr, 0, m_record.data(),
                             static_cast<DWORD>(m_record.size()), &returned, &overlapped)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                m_context.status = 1;
                if (RefusedByDevice(error)) return Round::Reopen;
                return Round::End;
            }
        }
        m_context.status = LLD_ERR_OK;
        SetEvent(m_context.hStartEvent);

        const HANDLE waits[2] = {m_overlappedEvent, m_context.hEndEvent};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            // The wait's record and OVERLAPPED live in this frame: the
            // cancelled request must have completed before it goes.
            CancelIo(m_device);
            DWORD cancelled = 0;
            GetOverlappedResult(m_device, &overlapped, &cancelled, TRUE);
            return Round::End;
        }
        DWORD transferred = 0;
        if (!GetOverlappedResult(m_device, &overlapped, &transferred, FALSE)) {
            const DWORD error = ::GetLastError();
            if (RefusedByDevice(error)) return Round::Reopen;
            // Anything else: ask again after the back-off.
            return EndRequested(kRetryBackOffMs) ? Round::End : Round::Again;
        }
        if (transferred > 0) LatchDeviceEvent(ParseDeviceEventRecord(m_record));
        return Round::Again;
    }

    ButtonThreadContext& m_context;
    HANDLE m_overlappedEvent = nullptr;
    HANDLE m_device = INVALID_HANDLE_VALUE;
    DeviceEventBytes m_record{};
};

}  // namespace

DWORD ButtonsThread(std::shared_ptr<ButtonThreadContext> context)
{
    {
        ButtonEventLoop loop(*context);
        context->status = LLD_ERR_OK;
        loop.Run();
    }
    if (context->hButtonThreadEvent != nullptr) SetEvent(context->hButtonThreadEvent);
    SetEvent(context->hStartEvent);
    return 0;
}
