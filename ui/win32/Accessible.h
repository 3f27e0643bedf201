#pragma once

// What assistive technology reads of the program's controls: the system's standard object for
// each (place, parent, focus, navigation), with the facts it cannot know put on top: the
// control's name and, for the output box, that it is a read-only text and what that text is.

#include <windows.h>

#include <oleauto.h>

#include <string_view>

namespace durvanik::win32 {

struct AccessibleFacts
{
    // ASCII, of static storage: the object may outlive the call that made it.
    std::string_view name;
    // For a read-only text box: its text as a new string, or null where there is none to give.
    // Looked up through the window at every call, so that an object a client keeps after the
    // window is gone answers nothing instead of reading freed memory.
    BSTR (*readOnlyValue)(HWND window) = nullptr;
};

// The window procedure that answers what the program does not: DefWindowProcW, or
// DefSubclassProc for a control of the system's that the program subclasses.
using NextProcedure = LRESULT(CALLBACK *)(HWND, UINT, WPARAM, LPARAM);

// The answer to WM_GETOBJECT: for the client object, the standard one with facts on top; any
// other object is next's to give.
LRESULT accessibleObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleFacts &facts,
                         NextProcedure next);

} // namespace durvanik::win32
