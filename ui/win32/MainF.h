#pragma once

// The program's one window on Windows: a native text box for plain text, a push button that
// converts it, and the program's own read-only box that shows the generated DuRvAnIk source.

#include <windows.h>

#include <array>
#include <exception>

#include "durvanik/form/FormRules.h"
#include "Handles.h"
#include "WindowProcedure.h"

class TMainForm final
{
public:
    static constexpr const wchar_t *kClassName = L"TMainForm";
    static void registerClass(HINSTANCE instance);

    // Creates the window, hidden, with its controls.
    explicit TMainForm(HINSTANCE instance);
    TMainForm(const TMainForm &) = delete;
    TMainForm &operator=(const TMainForm &) = delete;

    HWND handle() const { return m_window; }
    // Shows the window centred on the primary monitor, with the focus in the input box.
    void show(int showCommand);
    // One message of the program's loop: the window's access keys first, then the dialog
    // manager (Tab, Shift+Tab, Space on the button), then the ordinary translation and dispatch.
    void processMessage(MSG &message);

    void ConvertButtonClick();

private:
    // The button's access key, looked at before the dialog manager sees the message (see
    // durvanik::form::pressesAccessKey), and Enter on the focused button. Returns whether the
    // message was taken.
    bool takeAccessKey(const MSG &message);
    friend LRESULT CALLBACK durvanik::win32::windowProcedure<TMainForm>(HWND, UINT, WPARAM, LPARAM);
    static TMainForm *attach(HWND window, const CREATESTRUCTW &create);
    static void detach(TMainForm *) {} // the program owns the form
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // The design font at dpi, and every size scaled by the height of "0" in it.
    void applyFontAndScale(UINT dpi, const RECT *suggested);

    HWND m_window = nullptr;
    // The controls in the description's order, and each by its name.
    std::array<HWND, durvanik::form::kControls.size()> m_controls{};
    HWND &InputMemo = m_controls[durvanik::form::kInputMemo];
    HWND &ConvertButton = m_controls[durvanik::form::kConvertButton];
    HWND &OutputMemo = m_controls[durvanik::form::kOutputMemo];
    HWND m_lastFocus = nullptr;
    // What stopped WM_CREATE, for the constructor to throw.
    std::exception_ptr m_creationFailure;
    durvanik::win32::FontHandle m_font;
};
