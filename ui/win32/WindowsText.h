#pragma once

// Text as other Windows programs take it, from the clipboard, WM_GETTEXT or a screen reader:
// UTF-16 with CR LF line breaks. The generated source is ASCII with '\n' line breaks.

#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace durvanik::win32 {

inline std::size_t windowsTextUnits(std::string_view text)
{
    return text.size() + std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// Writes at most room units of it; returns how many were written.
inline std::size_t writeWindowsText(std::string_view text, wchar_t *out, std::size_t room)
{
    std::size_t written = 0;
    for (const char c : text) {
        if (c == '\n' && written < room) {
            out[written++] = L'\r';
        }
        if (written == room) {
            break;
        }
        out[written++] = wchar_t(static_cast<unsigned char>(c));
    }
    return written;
}

// Answers WM_GETTEXT into a buffer of room units: as much as fits and a terminating zero;
// returns the units written before the zero.
inline std::size_t copyWindowsText(std::string_view text, wchar_t *out, std::size_t room)
{
    if (room == 0) {
        return 0;
    }
    const std::size_t written = writeWindowsText(text, out, room - 1);
    out[written] = L'\0';
    return written;
}

// The whole text as a new string for COM; null when there is no memory for it.
inline BSTR newWindowsText(std::string_view text)
{
    const std::size_t units = windowsTextUnits(text);
    BSTR value = SysAllocStringLen(nullptr, UINT(units));
    if (value != nullptr) {
        writeWindowsText(text, value, units);
    }
    return value;
}

} // namespace durvanik::win32
