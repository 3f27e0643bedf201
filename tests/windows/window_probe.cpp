// The window "Text to DuRvAnIk" as another program sees and moves it.
//   window_probe.exe frame: prints its outer rectangle as Windows has it ("x y width height"),
//     the screen's size, and whether it has a maximise box and a sizing frame ("maximise=0
//     sizing=0").
//   window_probe.exe wheel [DELTA|pagedown...]: sends its output box one WM_MOUSEWHEEL for each
//     delta, each answered before the next, as a wheel's or a touchpad's driver sends them;
//     "pagedown" sends what a click below the scroll box sends.
//   window_probe.exe lines [N|page]: sets the system's lines a wheel notch scrolls (a page a
//     notch: WHEEL_PAGESCROLL), which programs read when they start; alone, prints it.
//   window_probe.exe settext FILE: sets the input box's text to FILE's, read as UTF-8, with
//     one WM_SETTEXT, as a script that fills in another program's form sets it; fails where
//     no answer comes in ten seconds.
//   window_probe.exe filltext FILE: the same in pieces of whole lines, each appended with
//     EM_REPLACESEL once the one before has been taken (Wine cannot bring a text of
//     megabytes over in one message).
//   window_probe.exe textlength: prints the length of the input box's text in UTF-16 units.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// FILE's text, read as UTF-8; empty with a message where it cannot be read.
std::wstring textOf(const wchar_t *path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    if (!file) {
        std::fputs("cannot read the file\n", stderr);
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), size);
    return text;
}

// Sends message to the input box, and gives up on an answer after ten seconds.
bool sendToInput(HWND input, UINT message, WPARAM wParam, const std::wstring &text)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(input, message, wParam, LPARAM(text.c_str()), SMTO_NORMAL, 10'000,
                               &result) != 0 &&
           (message != WM_SETTEXT || result != 0);
}

// The input box's text set to FILE's: in one WM_SETTEXT, or in pieces, each a run of whole
// lines appended with EM_REPLACESEL.
int setInputText(HWND window, const wchar_t *path, bool inPieces)
{
    HWND input = FindWindowExW(window, nullptr, L"Edit", nullptr);
    if (input == nullptr) {
        std::fputs("no input box\n", stderr);
        return 1;
    }
    const std::wstring text = textOf(path);
    if (!inPieces) {
        return sendToInput(input, WM_SETTEXT, 0, text) ? 0 : 1;
    }
    if (!sendToInput(input, WM_SETTEXT, 0, L"")) {
        return 1;
    }
    constexpr std::size_t kPiece = 128 * 1024;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lineEnd = text.find(L'\n', std::min(start + kPiece, text.size()) - 1);
        const std::size_t end = lineEnd == std::wstring::npos ? text.size() : lineEnd + 1;
        SendMessageW(input, EM_SETSEL, WPARAM(-1), LPARAM(-1));
        if (!sendToInput(input, EM_REPLACESEL, FALSE, text.substr(start, end - start))) {
            return 1;
        }
        start = end;
    }
    return 0;
}

} // namespace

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
    if (argc == 2 && std::wcscmp(argv[1], L"textlength") == 0) {
        HWND input = FindWindowExW(window, nullptr, L"Edit", nullptr);
        if (input == nullptr) {
            std::fputs("no input box\n", stderr);
            return 1;
        }
        // Sent: GetWindowTextLengthW gives only a caption across processes.
        std::printf("%d\n", int(SendMessageW(input, WM_GETTEXTLENGTH, 0, 0)));
        return 0;
    }
    if (argc == 3 &&
        (std::wcscmp(argv[1], L"settext") == 0 || std::wcscmp(argv[1], L"filltext") == 0)) {
        return setInputText(window, argv[2], std::wcscmp(argv[1], L"filltext") == 0);
    }
    if (argc < 2 || std::wcscmp(argv[1], L"wheel") != 0) {
        std::fputs("usage: window_probe.exe frame | wheel [DELTA|pagedown...] | lines [N|page] | "
                   "settext FILE | filltext FILE | textlength\n",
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
