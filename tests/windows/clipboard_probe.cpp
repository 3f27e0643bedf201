// What another program finds on the Windows clipboard: prints "text" where it holds text, and
// "no text" where it does not. Under Wine the clipboard takes an X program's copy a moment
// after it is made; a test waits with this until that has happened.
// Usage: clipboard_probe.exe

#include <windows.h>

#include <cstdio>

int wmain()
{
    if (!OpenClipboard(nullptr)) {
        std::fputs("the clipboard could not be opened\n", stderr);
        return 1;
    }
    const bool text = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
    CloseClipboard();
    std::puts(text ? "text" : "no text");
    return 0;
}
