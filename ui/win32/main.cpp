// The Windows program's entry: one window, the message loop, exit code 0 when the window is
// closed. No command-line argument is read.

#include <windows.h>

#include <commctrl.h>

#include "durvanik/form/FailureReport.h"
#include "Failures.h"
#include "MainF.h"
#include "Win32SourceView.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    durvanik::form::takeReportReserve();
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        TMainForm::registerClass(instance);
        durvanik::win32::Win32SourceView::registerClass(instance);
        TMainForm MainForm(instance);
        MainForm.show(showCommand);

        // 0 is the end, WM_QUIT. -1 is a message that could not be received (Wine fails to
        // bring over a text of megabytes that another program sets with WM_SETTEXT): that one
        // message is lost, not the window and the text it holds.
        MSG message{};
        while (const BOOL got = GetMessageW(&message, nullptr, 0, 0)) {
            if (got != -1) {
                MainForm.processMessage(message);
            }
        }
    } catch (...) {
        durvanik::win32::reportFailure(nullptr, std::current_exception());
        return 1;
    }
    return 0;
}
