// The device page's maintenance: counter resets, the reminders to clean or
// replace the rollers, the lamp switch and the firmware update.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "platform/com/variant.h"
#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "support/utilities/program_folders.h"
#include "ui/proppages/counter_values.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/qh_scanner_qt_module.h"

namespace {

// The literal itself is the lookup key in the QHScannerQTModule context, so a reworded text
// appears untranslated until the translations follow.
QString MaintenanceText(const char* text) { return QCoreApplication::translate("QHScannerQTModule", text); }

// What the pages of the process share: a reminder box is open, and the
// firmware-update program runs (with its process while a page waits for
// it to end).
struct MaintenanceState {
    // Set around the modal boxes, so a timer that fires on another page meanwhile opens no second
    // box.
    bool reminderShowing = false;
    bool firmwareRunning = false;
    // Owned by this state while not null: the code that sees the process end closes the handle and
    // sets it back to null.
    HANDLE firmwareProcess = nullptr;
    // Turns null by itself when that page is destroyed, which tells IsFirmwareUpdateRunning that
    // no page polls the process any more.
    QPointer<QHScannerQTModule> firmwareWatcher;  // the page that waits for the program
};

MaintenanceState& Shared()
{
    static MaintenanceState state;
    return state;
}

// Control with a VT_UI4 input value, an output text (freed) and an empty
// output VARIANT.
HRESULT ControlWithValue(IPYRHAL* hal, LONG code, const std::u16string& path, ULONG value)
{
    BSTR in = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    BSTR out = nullptr;
    VARIANT input;
    VariantInit(&input);
    input.vt = VT_UI4;
    input.ulVal = value;
    VARIANT output;
    VariantInit(&output);
    // The result is kept until the strings and VARIANTs are released, so a failed call is cleaned
    // up like a successful one; SysFreeString accepts an output text that is still null.
    const HRESULT hr = hal->Control(code, in, &out, &input, &output);
    SysFreeString(out);
    SysFreeString(in);
    VariantClear(&input);
    VariantClear(&output);
    return hr;
}

}  // namespace

// More than a query: once the waiting page is gone and the process has ended, it closes the handle
// and clears the flag, as no timer is left to do so. While a page still watches,
// WatchFirmwareUpdate does that work and this method just reports the flag.
bool QHScannerQTModule::IsFirmwareUpdateRunning()
{
    MaintenanceState& state = Shared();
    // A program whose page went away before it ended.
    if (state.firmwareProcess != nullptr && state.firmwareWatcher.isNull() &&
        WaitForSingleObject(state.firmwareProcess, 0) == WAIT_OBJECT_0) {
        CloseHandle(state.firmwareProcess);
        state.firmwareProcess = nullptr;
        state.firmwareRunning = false;
    }
    return state.firmwareRunning;
}

// True means the scanner is locked and the caller must call UnlockScanner. On false the error has
// already been shown, so callers simply return.
bool QHScannerQTModule::LockForMaintenance(LONG& status)
{
    if (m_hal == nullptr) {
        ShowError("No connection with device");
        return false;
    }
    const HRESULT hr = m_hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 5000);
    if (hr != S_OK) {
        ShowHalError(hr == kHalInUse ? kHalInUse : E_FAIL);
        return false;
    }
    return true;
}

// Locks the scanner, resets one counter, unlocks and reads the information again, so the label
// shows what the scanner reports and not an assumed 0. The counter is an element name below
// /PYRScanner/, the same name that ShowCounters reads.
void QHScannerQTModule::ResetButton(const std::u16string& counter)
{
    // Only the cleaning count is everyone's to reset; the others tell the
    // maintenance of shared hardware.
    if (counter != u"ClearRollerScanCount" && !IsUserAdmin()) {
        ShowError("You need administrative privileges to reset this counter");
        return;
    }
    LONG status = 0;
    if (!LockForMaintenance(status)) return;
    const HRESULT reset = ControlWithValue(m_hal, PYRHAL_CC_RESET_SCANNER_COUNTER, u"/PYRScanner/" + counter, 0);
    // Unlocks after a failed reset too; otherwise the failure would leave the scanner locked.
    const HRESULT hr = m_hal->UnlockScanner(&status);
    if (reset != S_OK || hr != S_OK) {
        LOG_WARN_MSG(u"ResetButton %s: reset 0x%08X, unlock 0x%08X", counter.c_str(), static_cast<unsigned>(reset),
                     static_cast<unsigned>(hr));
        ShowError("No connection with device");
        return;
    }
    GetScannerInfo();
    moduleSettingsHaveChanged(this);
}

void QHScannerQTModule::on_m_btnScnrCfgRollerCtReset_clicked(bool) { ResetButton(u"RollerScanCount"); }
void QHScannerQTModule::on_m_btnScnrCfgFricCtReset_clicked(bool) { ResetButton(u"FrictionRollerCount"); }
void QHScannerQTModule::on_m_btnScnrCfgCleanedCtReset_clicked(bool) { ResetButton(u"ClearRollerScanCount"); }
void QHScannerQTModule::on_m_btnScnrCfgScanHistorySimplexReset_clicked(bool) { ResetButton(u"ADFSimplexCount"); }
void QHScannerQTModule::on_m_btnScnrCfgScanHistoryDuplexReset_clicked(bool) { ResetButton(u"ADFDuplexCount"); }
void QHScannerQTModule::on_m_btnScnrCfgMultifeedCtReset_clicked(bool) { ResetButton(u"ADFMultifeedCount"); }
void QHScannerQTModule::on_m_btnScnrCfgJamCtReset_clicked(bool) { ResetButton(u"ADFJamCount"); }

void QHScannerQTModule::ShowReminder(QMessageBox& box, QLabel* counterHeader)
{
    // Drops the header's last character, so "Scans:" is quoted as "Scans". The header must not be
    // empty, since chopped cannot remove more than there is.
    const QString counter = counterHeader->text().chopped(1);
    box.setText(
        counterHeader == m_deviceForm->m_lblScnrCfgCleanedCtHdr
            ? MaintenanceText("After you have cleaned the rollers, click the reset button next to the \"%1\" counter "
                              "to reset the roller scan count back to 0. This message will no longer be displayed "
                              "after you click the reset button.")
                  .arg(counter)
            : MaintenanceText("After you have replaced the rollers, click the reset button next to the \"%1\" "
                              "counter to reset the roller scan count back to 0. This message will no longer be "
                              "displayed after you click the reset button.")
                  .arg(counter));
    box.exec();
}

void QHScannerQTModule::onMaintenanceTimer1()
{
    // Cleared before the checks: an early return for a hidden page or an open box then leaves the
    // reminder armed, and a later refresh can schedule it again.
    m_reminderScheduled = false;
    if (m_deviceForm == nullptr || !m_reminderArmed) return;
    if ((m_hostWidget != nullptr && !m_hostWidget->isVisible()) || Shared().reminderShowing) return;
    Ui::QHScannerQTModuleConfigPanel& f = *m_deviceForm;
    QMessageBox box(m_hostContext == nullptr ? m_hostWidget : nullptr);
    auto counts = [&](qint64& cleaned, qint64& roller, qint64& friction) {
        cleaned = CounterValue(f.m_lblScnrCfgCleanedCtVal->text());
        roller = CounterValue(f.m_lblScnrCfgRollerCtVal->text());
        friction = CounterValue(f.m_lblScnrCfgFricCtVal->text());
    };
    qint64 cleaned = 0;
    qint64 roller = 0;
    qint64 friction = 0;
    counts(cleaned, roller, friction);
    QLabel* header = f.m_lblScnrCfgCleanedCtHdr;
    // Cleaning goes first: at its limit the box asks for it even when a replacement is due too.
    // Below that limit the roller counter is named if it has reached its own, otherwise the
    // friction counter.
    if (cleaned < m_maxCleanCount) {
        box.setWindowTitle(MaintenanceText("The rollers need to be replaced"));
        header = roller >= m_maxRollerCount ? f.m_lblScnrCfgRollerCtHdr : f.m_lblScnrCfgFricCtHdr;
    } else {
        box.setWindowTitle(MaintenanceText("The rollers need to be cleaned"));
    }
    box.setIcon(QMessageBox::Information);
    if (m_hostContext != nullptr) {
        // Done before the box is shown, because changing the window flags hides a visible widget.
        box.setWindowFlags(Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
    } else {
        box.show();
    }
    Shared().reminderShowing = true;
    FixQTCrash();
    ShowReminder(box, header);
    // The box ran an event loop, so a refresh may have changed the labels; the second box is
    // decided on the present counts.
    counts(cleaned, roller, friction);
    // With limits of 5000, 200000 and 80000, counts of 1000 cleaned, 210000 roller and 90000
    // friction give a roller box first and then this friction box.
    if (header == f.m_lblScnrCfgRollerCtHdr && cleaned < m_maxCleanCount && roller >= m_maxRollerCount &&
        friction >= m_maxFrictionRollerCount) {
        ShowReminder(box, f.m_lblScnrCfgFricCtHdr);
    }
    // Disarms the page for further reminders. A timer started by a refresh while the box was open
    // finds reminderShowing set or the page disarmed, and returns.
    m_reminderArmed = false;
    Shared().reminderShowing = false;
}

// Sends the top-level windows a blocked event and, in a second pass, an unblocked one, just before
// the modal box runs. sendEvent delivers at once, so the events can live on the stack.
void QHScannerQTModule::FixQTCrash()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow()) continue;
        QEvent blocked(QEvent::WindowBlocked);
        QApplication::sendEvent(window, &blocked);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent unblocked(QEvent::WindowUnblocked);
        QApplication::sendEvent(window, &unblocked);
    }
}

void QHScannerQTModule::Lamp(bool on)
{
    LONG status = 0;
    if (!LockForMaintenance(status)) return;
    const HRESULT hr = ControlWithValue(m_hal, PYRHAL_CC_CONTROL, u"//Item[@ID='Lamp1']", on ? 1 : 0);
    // Success codes other than S_OK pass here, while ResetButton accepts S_OK alone.
    if (FAILED(hr)) ShowError("No connection with device");
    // The lock is given back after a failed switch as well; if both calls fail, two messages
    // appear.
    if (m_hal->UnlockScanner(&status) != S_OK) ShowError("No connection with device");
}

void QHScannerQTModule::on_m_btnUpdateFirmware_clicked(bool)
{
    if (IsFirmwareUpdateRunning() || m_hal == nullptr || m_deviceForm == nullptr) return;
    // Flashing the scanner is an administrator's job, whatever the button's
    // state says.
    if (!IsUserAdmin()) {
        LOG_WARN_MSG(u"The firmware update is refused for a user without elevated administrator rights");
        return;
    }
    MaintenanceState& state = Shared();
    state.firmwareRunning = true;
    std::u16string program;
    if (!GetCommonFilesX86Folder(program)) program.clear();
    // The value is appended without a separator, so the folder or the value must supply the
    // backslash.
    program += ReadDeviceKeyValue(u"FIRMWARE_UPDATER");
    // For C:\Tools\fw.exe the folder passed on is C:\Tools. Without a backslash, or with just a
    // leading one, there is no folder and nothing is started.
    const size_t slash = program.rfind(u'\\');
    if (slash == std::u16string::npos || slash == 0) {
        state.firmwareRunning = false;
        return;
    }
    m_deviceForm->m_btnUpdateFirmware->setEnabled(false);
    HANDLE running = nullptr;
    const unsigned result =
        RunProcessAndWait(program, program.substr(0, slash), ReadDeviceKeyValue(u"SymbolicName"), 0, 300, &running);
    if (running != nullptr) {
        // The program goes on after the wait: the button stays disabled and
        // no second program starts until it ends.
        state.firmwareProcess = running;
        // From here the shared state owns the handle, and the timer started next polls it through
        // WatchFirmwareUpdate.
        state.firmwareWatcher = this;
        m_firmwareWatch.start();
        return;
    }
    FirmwareUpdateEnded(result);
}

void QHScannerQTModule::WatchFirmwareUpdate()
{
    MaintenanceState& state = Shared();
    if (state.firmwareProcess == nullptr) {
        m_firmwareWatch.stop();
        return;
    }
    // A wait of 0 only polls, so the user interface is not held up; the timer asks again later.
    if (WaitForSingleObject(state.firmwareProcess, 0) != WAIT_OBJECT_0) return;
    m_firmwareWatch.stop();
    DWORD exitCode = 1;
    // An unreadable exit code counts as 1, a failed update, which makes the button available
    // again.
    if (!GetExitCodeProcess(state.firmwareProcess, &exitCode)) exitCode = 1;
    CloseHandle(state.firmwareProcess);
    state.firmwareProcess = nullptr;
    FirmwareUpdateEnded(exitCode);
}

void QHScannerQTModule::FirmwareUpdateEnded(unsigned exitCode)
{
    // After exit code 0 the button stays disabled until ShowUserRights finds the firmware still
    // out of date for an administrator.
    if (exitCode != 0 && m_deviceForm != nullptr) m_deviceForm->m_btnUpdateFirmware->setEnabled(true);
    Shared().firmwareRunning = false;
}
