// What another program finds on the Windows clipboard: prints "text" where it holds text, and
// "no text" where it does not. Under Wine the clipboard takes an X program's copy a moment
// after it is made; a test waits with this until that has happened. With "codes", writes the
// clipboard's text in the system's ANSI code page instead, as the window converts the text of
// its input box, so that a test can give the filter the very codes the window converts; with
// "put TEXT", puts TEXT on the clipboard.
// Usage: clipboard_probe.exe [codes | put TEXT]

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "CodePageText.h"

namespace {

int writeCodes()
{
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto *text = data != nullptr ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (text == nullptr) {
        std::fputs("the clipboard holds no text\n", stderr);
        return 1;
    }
    // Narrowed by the window's own conversion.
    const auto codes = durvanik::win32::narrow<std::string>(text, CP_ACP);
    GlobalUnlock(data);
    _setmode(_fileno(stdout), _O_BINARY);
    return std::fwrite(codes.data(), 1, codes.size(), stdout) == codes.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}

// Puts text on the clipboard, owned by a window of the probe's own (a clipboard opened without
// one takes no data).
int putText(const wchar_t *text)
{
    const std::size_t size = (std::wcslen(text) + 1) * sizeof(wchar_t);
    const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, size);
    void *const bytes = data != nullptr ? GlobalLock(data) : nullptr;
    if (bytes == nullptr) {
        std::fputs("no memory for the text\n", stderr);
        return 1;
    }
    std::memcpy(bytes, text, size);
    GlobalUnlock(data);
    if (!EmptyClipboard() || SetClipboardData(CF_UNICODETEXT, data) == nullptr) {
        GlobalFree(data);
        std::fputs("the text could not be put on the clipboard\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const bool codes = argc > 1 && std::wcscmp(argv[1], L"codes") == 0;
    const bool put = argc > 2 && std::wcscmp(argv[1], L"put") == 0;
    const HWND owner =
        put ? CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)
            : nullptr;
    if (!OpenClipboard(owner)) {
        // Who has it open, for the test to say.
        const HWND holder = GetOpenClipboardWindow();
        DWORD process = 0;
        wchar_t kind[64] = L"";
        if (holder != nullptr) {
            GetWindowThreadProcessId(holder, &process);
            GetClassNameW(holder, kind, 64);
        }
        std::fprintf(stderr,
                     "the clipboard could not be opened: window %p of process %lu (class %ls) "
                     "has it open\n",
                     static_cast<void *>(holder), static_cast<unsigned long>(process), kind);
        return 1;
    }
    int status = 0;
    if (codes) {
        status = writeCodes();
    } else if (put) {
        status = putText(argv[2]);
    } else {
        std::puts(IsClipboardFormatAvailable(CF_UNICODETEXT) != 0 ? "text" : "no text");
    }
    CloseClipboard();
    if (owner != nullptr) {
        DestroyWindow(owner);
    }
    return status;
}
