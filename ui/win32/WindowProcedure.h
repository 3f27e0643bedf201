#pragma once

// The one window procedure of the program's window classes: it finds the object behind a
// window and hands it the message, and lets no C++ exception cross into the system.

#include <windows.h>

#include "Failures.h"

namespace durvanik::win32 {

// T::attach(window, create) gives the object for a window being created (null refuses the
// window); T::detach(object) lets it go when the window is gone; object->handle(message,
// wParam, lParam) handles every message in between.
template <typename T>
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<T *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        try {
            self = T::attach(window, *reinterpret_cast<const CREATESTRUCTW *>(lParam));
        } catch (...) {
            self = nullptr;
        }
        if (self == nullptr) {
            return FALSE;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        T::detach(self);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // A window whose creation failed must not appear: -1 from WM_CREATE destroys it.
    return guarded(window, message == WM_CREATE ? -1 : 0,
                   [&] { return self->handle(message, wParam, lParam); });
}

} // namespace durvanik::win32
