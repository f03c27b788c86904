// A client process of the HAL service for the counter-reset test: it makes
// the in-process HAL, opens it with the service's class identifier as the
// page manager does, builds the device page over it and clicks the feed
// roller's, the friction roller's and the cleaning count's reset buttons.
// It writes each counter's value label after its click and every message
// box the page showed, one "name text" a line, into the file given.
//
//   j82-ui-reset-probe SERVICE-CLSID OUTPUT-FILE
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "hal/api/hal_control_codes.h"
#include "hal/api/j82_inproc_ids.h"
#include "platform/base/wide_string.h"
#include "platform/com/com.h"
#include "platform/services/tokens.h"
#include "tests/ui_proppages/message_box_answers.h"
#include "ui/proppages/device_settings_form.h"
#include "ui/proppages/hal_request.h"
#include "ui/proppages/qh_scanner_qt_module.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::ofstream out(argv[2]);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    platform::SetTokenAccountOverride(platform::TokenAccount::ElevatedAdministrator);
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        IPYRHAL* hal = nullptr;
        if (FAILED(CoCreateInstance(CLSID_PYRHALJ82InProc, nullptr, CLSCTX_INPROC_SERVER, IID_IPYRHAL,
                                    reinterpret_cast<void**>(&hal)))) {
            return 4;
        }
        const std::u16string service = platform::Widen(argv[1]);
        const std::u16string open = u"<HAL_CLSID>\r\n\t" + service + u"\r\n</HAL_CLSID>";
        const HRESULT opened = HalRequest(hal, PYRHAL_CC_OPEN, &open, nullptr);
        out << "open " << opened << "\n";
        if (opened == S_OK) {
            QHScannerQTModule page(nullptr, nullptr, nullptr, 0, nullptr);
            QString clsid = QString::fromStdU16String(service);
            page.setGuid(clsid);
            page.setModule_Instance(hal);
            const Ui::QHScannerQTModuleConfigPanel& f = *page.DeviceForm();
            j82test::MessageBoxAnswers answers;
            const struct {
                const char* name;
                QPushButton* button;
                QLabel* value;
            } counters[] = {
                {"RollerScanCount", f.m_btnScnrCfgRollerCtReset, f.m_lblScnrCfgRollerCtVal},
                {"FrictionRollerCount", f.m_btnScnrCfgFricCtReset, f.m_lblScnrCfgFricCtVal},
                {"ClearRollerScanCount", f.m_btnScnrCfgCleanedCtReset, f.m_lblScnrCfgCleanedCtVal},
            };
            for (const auto& counter : counters) {
                out << counter.name << " " << counter.value->text().toStdString() << " ";
                counter.button->click();
                out << counter.value->text().toStdString() << "\n";
            }
            for (const QString& box : answers.Texts()) out << "box " << box.toStdString() << "\n";
            LONG status = 0;
            hal->UnlockScanner(&status);
            HalRequest(hal, PYRHAL_CC_CLOSE, nullptr, nullptr);
        } else {
            exitCode = 5;
        }
        hal->Release();
    }
    CoUninitialize();
    return exitCode;
}
