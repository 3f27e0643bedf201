#pragma once

// No C++ exception crosses a window procedure: each one catches at that boundary and reports
// the failure here, in a message box captioned with the application's title, and the program
// goes on.

#include <windows.h>

#include <exception>

namespace durvanik::win32 {

// Shows failure; never fails itself (memory kept back is released for the report, and a
// failure while reporting is dropped).
void reportFailure(HWND owner, std::exception_ptr failure) noexcept;

// Runs a window procedure's work, reporting any failure; returns fallback after one.
template <typename Work>
LRESULT guarded(HWND window, LRESULT fallback, Work work) noexcept
{
    try {
        return work();
    } catch (...) {
        reportFailure(window, std::current_exception());
        return fallback;
    }
}

} // namespace durvanik::win32
