#pragma once

// The output view on Windows: the shared SourceView in a window class of the program's own.
// This class only turns window messages into the view's calls; Win32ViewPlatform gives the
// view what is the system's. Like an edit box, it answers WM_GETTEXT with CR LF line breaks.

#include <windows.h>

#include <oleauto.h>

#include <utility>

#include "durvanik/Conversion.h"
#include "durvanik/view/SourceView.h"
#include "Win32ViewPlatform.h"
#include "WindowProcedure.h"

namespace durvanik::win32 {

class Win32SourceView final
{
public:
    static constexpr const wchar_t *kClassName = L"SourceView";
    static void registerClass(HINSTANCE instance);
    // The view behind a window of the class; null for any other window.
    static Win32SourceView *from(HWND window);

    void setSource(SourceText source) { m_view.setSource(std::move(source)); }

private:
    friend LRESULT CALLBACK windowProcedure<Win32SourceView>(HWND, UINT, WPARAM, LPARAM);
    static Win32SourceView *attach(HWND window, const CREATESTRUCTW &)
    {
        return new Win32SourceView(window);
    }
    static void detach(Win32SourceView *view) { delete view; }
    explicit Win32SourceView(HWND window) : m_window(window) {}

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT serviceMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool key(WPARAM virtualKey);
    void scroll(WORD request);
    void wheel(int delta);
    void mouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void contextMenu(LPARAM at);
    // What a screen reader reads as the box's value: its text as the clipboard has it.
    static BSTR accessibleValue(HWND window);

    HWND m_window;
    Win32ViewPlatform m_platform{m_window};
    view::SourceView m_view{m_platform};
    // The system's double-click time and the half-width of its double-click rectangle.
    view::ClickCounter m_clicks{double(GetDoubleClickTime()),
                                GetSystemMetrics(SM_CXDOUBLECLK) / 2.0};
};

} // namespace durvanik::win32
