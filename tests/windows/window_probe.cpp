// The window "Text to DuRvAnIk" as another program sees and moves it.
//   window_probe.exe frame: prints its outer rectangle as Windows has it ("x y width height"),
//     the screen's size, and whether it has a maximise box and a sizing frame ("maximise=0
//     sizing=0").
//   window_probe.exe wheel [DELTA|pagedown...]: sends its output box one WM_MOUSEWHEEL for each
//     delta, each answered before the next, as a wheel's or a touchpad's driver sends them;
//     "pagedown" sends what a click below the scroll box sends.
//   window_probe.exe lines [N|page]: sets the system's lines a wheel notch scrolls (a page a
//     notch: WHEEL_PAGESCROLL), which programs read when they start; alone, prints it.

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
    if (window == nullptr) {
        std::fputs("no window\n", stderr);
        return 1;
    }
    if (argc == 2 && std::wcscmp(argv[1], L"frame") == 0) {
        RECT outer{};
        GetWindowRect(window, &outer);
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        std::printf("%ld %ld %ld %ld screen %d %d maximise=%d sizing=%d\n", outer.left, outer.top,
                    outer.right - outer.left, outer.bottom - outer.top,
                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                    (style & WS_MAXIMIZEBOX) != 0, (style & WS_THICKFRAME) != 0);
        return 0;
    }
    if (argc < 2 || std::wcscmp(argv[1], L"wheel") != 0) {
        std::fputs("usage: window_probe.exe frame | wheel [DELTA|pagedown...] | lines [N|page]\n",
                   stderr);
        return 2;
    }
    HWND box = FindWindowExW(window, nullptr, L"SourceView", nullptr);
    if (box == nullptr) {
        std::fputs("no output box\n", stderr);
        return 1;
    }
    RECT rect{};
    GetWindowRect(box, &rect);
    const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"pagedown") == 0) {
            SendMessageW(box, WM_VSCROLL, SB_PAGEDOWN, 0); // a click below the scroll box
            continue;
        }
        const int delta = int(std::wcstol(argv[i], nullptr, 10));
        SendMessageW(box, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), at);
    }
    return 0;
}
