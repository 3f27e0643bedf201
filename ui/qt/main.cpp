#include "FormPlatform.h"
#include "MainF.h"
#include "TApplication.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    // Set before any window exists, so no other name is ever shown for the program.
    TApplication::setApplicationDisplayName(QStringLiteral("Text to DuRvAnIk"));

    TMainForm MainForm;
    formplatform::centreOnPrimaryScreen(MainForm);
    MainForm.show();
    return TApplication::exec();
}
