#pragma once

// Text as other Windows programs take it, from the clipboard, WM_GETTEXT or a screen reader:
// UTF-16 with CR LF line breaks. The generated source is ASCII with '\n' line breaks, and is
// generated here in pieces, never held whole in its 8-bit form.

#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "durvanik/Conversion.h"

namespace durvanik::win32 {

// The units of the text [start, end): one for every character and a CR before every '\n'.
inline std::size_t windowsTextUnits(const SourceText &text, std::size_t start = 0,
                                    std::size_t end = SIZE_MAX)
{
    end = std::min(end, text.size());
    start = std::min(start, end);
    // Every line, the last included, ends with '\n'.
    return end - start + (text.lineOfOffset(end) - text.lineOfOffset(start));
}

// Writes at most room units of the text [start, end); returns how many were written.
inline std::size_t writeWindowsText(const SourceText &text, std::size_t start, std::size_t end,
                                    wchar_t *out, std::size_t room)
{
    end = std::min(end, text.size());
    std::array<char, 4096> piece;
    std::size_t written = 0;
    for (std::size_t at = start; at < end && written < room; at += piece.size()) {
        const std::size_t size = text.write(at, std::min(end, at + piece.size()), piece.data());
        for (std::size_t i = 0; i < size; ++i) {
            if (piece[i] == '\n' && written < room) {
                out[written++] = L'\r';
            }
            if (written == room) {
                return written;
            }
            out[written++] = wchar_t(static_cast<unsigned char>(piece[i]));
        }
    }
    return written;
}

// Answers WM_GETTEXT into a buffer of room units: as much as fits and a terminating zero;
// returns the units written before the zero.
inline std::size_t copyWindowsText(const SourceText &text, wchar_t *out, std::size_t room)
{
    if (room == 0) {
        return 0;
    }
    const std::size_t written = writeWindowsText(text, 0, text.size(), out, room - 1);
    out[written] = L'\0';
    return written;
}

// The whole text as a new string for COM; null when there is no memory for it, or when it is
// longer than a BSTR's length can count.
inline BSTR newWindowsText(const SourceText &text)
{
    const std::size_t units = windowsTextUnits(text);
    if (units > std::numeric_limits<UINT>::max()) {
        return nullptr;
    }
    BSTR value = SysAllocStringLen(nullptr, UINT(units));
    if (value != nullptr) {
        writeWindowsText(text, 0, text.size(), value, units);
    }
    return value;
}

} // namespace durvanik::win32
