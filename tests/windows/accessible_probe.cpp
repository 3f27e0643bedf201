// A screen reader's first look at a control of another program: finds the top-level window by
// its caption and the control in it by its window class, asks for its accessible object the way
// assistive technology does, and prints what it answers.
// Usage: accessible_probe.exe CAPTION CLASS

#include <windows.h>

#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// size. One UTF-16 unit such as U+00E9 yields size 2. Because the length is explicit, no
// terminator is counted and embedded nulls survive.
std::string utf8(const wchar_t *text, int length)
{
    // WideCharToMultiByte rejects a length of 0 as an error, so empty text returns early.
    if (length == 0) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

// Takes ownership of the BSTR: the caller must not use it afterwards. Null gives an empty string,
// and SysFreeString accepts null.
std::string taken(BSTR text)
{
    std::string out = text != nullptr ? utf8(text, int(SysStringLen(text))) : std::string();
    SysFreeString(text);
    return out;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        std::fputs("usage: accessible_probe.exe CAPTION CLASS\n", stderr);
        return 2;
    }
    // Binary mode stops the C runtime from turning each \n into \r\n, so the value's own line
    // breaks arrive unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND window = FindWindowW(nullptr, argv[1]);
    // Searches direct children only, not deeper descendants.
    HWND control = window != nullptr ? FindWindowExW(window, nullptr, argv[2], nullptr) : nullptr;
    if (control == nullptr) {
        std::fputs("accessible_probe: no such window or control\n", stderr);
        return 1;
    }
    IAccessible *object = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(
        control, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void **>(&object));
    if (FAILED(hr) || object == nullptr) {
        std::fprintf(stderr, "accessible_probe: no accessible object (0x%08lx)\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    // Zeroed variants are VT_EMPTY, so a getter that fails without writing leads to role=-1 and
    // all flags 0.
    VARIANT role{};
    object->get_accRole(self, &role);
    VARIANT state{};
    object->get_accState(self, &state);
    BSTR name = nullptr;
    object->get_accName(self, &name);
    BSTR value = nullptr;
    object->get_accValue(self, &value);
    const long flags = state.vt == VT_I4 ? state.lVal : 0;
    std::printf("role=%ld\n", role.vt == VT_I4 ? role.lVal : -1L);
    std::printf("readonly=%d focusable=%d focused=%d\n", (flags & STATE_SYSTEM_READONLY) != 0,
                (flags & STATE_SYSTEM_FOCUSABLE) != 0, (flags & STATE_SYSTEM_FOCUSED) != 0);
    std::printf("name=%s\n", taken(name).c_str());
    const std::string text = taken(value);
    std::printf("value=");
    // Written by size, since printf would stop at an embedded null. The value comes last, without
    // an added newline, so it may span lines.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The interface must be released before COM is shut down.
    object->Release();
    CoUninitialize();
    return 0;
}
