#pragma once

// Text as other Windows programs take it, from the clipboard, WM_GETTEXT or a screen reader:
// UTF-16 with CR LF line breaks. The generated source is ASCII with '\n' line breaks.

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

} // namespace durvanik::win32
