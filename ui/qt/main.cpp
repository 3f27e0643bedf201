#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>
#include <QLatin1String>

#include "FormPlatform.h"
#include "MainF.h"
#include "TApplication.h"

int main(int argc, char *argv[])
{
    // The program takes no command-line option, so Qt's own (-platform, -style, -reverse...)
    // are not handed on either: Qt sees the program's name alone.
    char name[] = "text2durvanik";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 ? argv[0] : name, nullptr};
    TApplication application(qtArgc, qtArgv);

    TMainForm MainForm;
    formplatform::centreOnPrimaryScreen(MainForm);
    MainForm.show();
    const int status = TApplication::exec();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // Qt 6.4's Wayland client now and then deadlocks tearing down its connection (its
        // event thread waits in wl_display_read_events for a read that the main thread, which
        // waits for that thread, never does), and the program would stay on with its window
        // closed. It keeps nothing, and on Wayland its clipboard goes with it either way: it
        // ends here, without the teardown.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
