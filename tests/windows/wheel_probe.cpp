// The wheel as another program turns it: sends the output box of the window "Text to DuRvAnIk"
// one WM_MOUSEWHEEL for each delta given, each answered before the next, as a wheel's or a
// touchpad's driver sends them; "pagedown" sends what a click below the scroll box sends.
// With "lines N" (or "lines page") it sets the system's lines a notch instead (a page a notch:
// WHEEL_PAGESCROLL), which programs read when they start; "lines" alone prints the setting.
// Usage: wheel_probe.exe [DELTA|pagedown...] | lines [N|page]

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 2 && std::wcscmp(argv[1], L"lines") == 0) {
        if (argc == 2) {
            UINT lines = 0;
            SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
            std::printf("%u\n", lines);
            return 0;
        }
        const UINT lines = std::wcscmp(argv[2], L"page") == 0
                               ? WHEEL_PAGESCROLL
                               : UINT(std::wcstoul(argv[2], nullptr, 10));
        return SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr,
                                     SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)
                   ? 0
                   : 1;
    }
    HWND window = FindWindowW(nullptr, L"Text to DuRvAnIk");
    HWND box = window != nullptr ? FindWindowExW(window, nullptr, L"SourceView", nullptr) : nullptr;
    if (box == nullptr) {
        std::fputs("no output box\n", stderr);
        return 1;
    }
    RECT rect{};
    GetWindowRect(box, &rect);
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"pagedown") == 0) {
            SendMessageW(box, WM_VSCROLL, SB_PAGEDOWN, 0); // a click below the scroll box
            continue;
        }
        const int delta = int(std::wcstol(argv[i], nullptr, 10));
        SendMessageW(box, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), at);
    }
    return 0;
}
