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
    return TApplication::exec();
}
