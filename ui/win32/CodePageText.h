#pragma once

// The few conversions between the program's 8-bit texts and numbers and what the Windows API
// takes, written once.

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "durvanik/view/ToInt.h"

namespace durvanik::win32 {

// ASCII text (captions, names) as UTF-16, one unit for every character.
inline std::wstring widenAscii(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

// Text in codePage as UTF-16, and back: the only calls of the two conversions. Bytes is
// std::string or durvanik::Codes.
inline std::wstring widen(std::string_view text, UINT codePage)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}
template <typename Bytes>
Bytes narrow(std::wstring_view text, UINT codePage)
{
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    Bytes bytes;
    bytes.resize(std::size_t(size));
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()),
                        reinterpret_cast<char *>(bytes.data()), size, nullptr, nullptr);
    return bytes;
}

// Text in the system's ANSI code page, as a failure's message from the run-time is, converted
// to UTF-16 through that code page.
inline std::wstring fromCodePage(std::string_view text)
{
    return widen(text, CP_ACP);
}

using view::toInt;

} // namespace durvanik::win32
