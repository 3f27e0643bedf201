#include "MainF.h"

#include <commctrl.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "durvanik/Conversion.h"
#include "durvanik/form/FormRules.h"
#include "Accessible.h"
#include "Failures.h"
#include "CodePageText.h"
#include "Win32SourceView.h"
#include "WindowProcedure.h"

namespace rules = durvanik::form;
using durvanik::win32::guarded;
using durvanik::win32::narrow;
using durvanik::win32::reportFailure;
using durvanik::win32::widenAscii;

namespace {

// Control ids, kFirstId and on in the description's order: none may be IDOK or IDCANCEL, which
// the dialog manager sends for Enter and Escape.
constexpr int kFirstId = 101;
constexpr int kButtonId = kFirstId + int(rules::kConvertButton);
constexpr int kInputId = kFirstId + int(rules::kInputMemo);
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

// The input box's text as the system's ANSI code page stores it; hard line breaks are
// already CR LF in an edit control.
durvanik::Codes inputCodes(HWND memo)
{
    const int length = GetWindowTextLengthW(memo);
    std::wstring text(std::size_t(length) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(memo, text.data(), length + 1)));
    return narrow<durvanik::Codes>(text, CP_ACP);
}

// The input box as the window's text box: Tab moves the focus on instead of inserting a tab,
// Ctrl+A selects everything, Escape does nothing, and tabbing back in keeps the caret and the
// selection the box had.
LRESULT inputMemoMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: {
        // Without DLGC_HASSETSEL the dialog manager does not select all of the text on tab-in.
        LRESULT code = DefSubclassProc(window, message, wParam, lParam) & ~DLGC_HASSETSEL;
        const auto *msg = reinterpret_cast<const MSG *>(lParam);
        if (msg != nullptr && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE)) {
            code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
        }
        return code;
    }
    case WM_KEYDOWN:
        // A multi-line edit box in a dialog posts WM_CLOSE to its parent on Escape.
        if (wParam == VK_ESCAPE) {
            return 0;
        }
        if (wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0) {
            SendMessageW(window, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_CHAR:
        // Escape's character, and Ctrl+A's: nothing to insert.
        if (wParam == VK_ESCAPE || wParam == 1) {
            return 0;
        }
        break;
    case WM_GETOBJECT:
        return durvanik::win32::accessibleObject(
            window, wParam, lParam, {rules::kControls[rules::kInputMemo].accessibleName, nullptr},
            &DefSubclassProc);
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK inputMemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR)
{
    return guarded(window, 0, [&] { return inputMemoMessage(window, message, wParam, lParam); });
}

// How each kind of control of the description is made on Windows.
struct Kind
{
    const wchar_t *className;
    DWORD style;
    DWORD exStyle;
};

Kind kindOf(rules::ControlKind kind)
{
    switch (kind) {
    case rules::ControlKind::TextBox:
        return {L"EDIT", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL,
                WS_EX_CLIENTEDGE};
    case rules::ControlKind::PushButton:
        return {L"BUTTON", BS_PUSHBUTTON, 0};
    case rules::ControlKind::SourceView:
        break;
    }
    return {durvanik::win32::Win32SourceView::kClassName, WS_VSCROLL, WS_EX_CLIENTEDGE};
}

UINT dpiOf(HWND window)
{
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : rules::kDesignPixelsPerInch;
}

} // namespace

void TMainForm::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &durvanik::win32::windowProcedure<TMainForm>;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, L"MAINICON");
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) {
        throw std::runtime_error("The window class could not be registered");
    }
}

TMainForm::TMainForm(HINSTANCE instance)
{
    const std::wstring caption = widenAscii(rules::kCaption);
    m_window = CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, rules::kClientSize.width, rules::kClientSize.height,
                               nullptr, nullptr, instance, this);
    if (m_window == nullptr) {
        if (m_creationFailure) {
            std::rethrow_exception(m_creationFailure);
        }
        throw std::runtime_error("The window could not be created");
    }
}

TMainForm *TMainForm::attach(HWND window, const CREATESTRUCTW &create)
{
    auto *self = static_cast<TMainForm *>(create.lpCreateParams);
    self->m_window = window;
    return self;
}

LRESULT TMainForm::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // A window that cannot be built must not appear: its creation fails, and the
        // constructor throws what stopped it.
        try {
            createControls();
            applyFontAndScale(dpiOf(m_window), nullptr);
        } catch (...) {
            m_creationFailure = std::current_exception();
            return -1;
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
            ConvertButtonClick();
        }
        // The input box could not take an edit (a paste, a key) for want of memory, or reached
        // its limit, which is the system's largest: said as a paste refused for memory is.
        if (LOWORD(wParam) == kInputId &&
            (HIWORD(wParam) == EN_ERRSPACE || HIWORD(wParam) == EN_MAXTEXT)) {
            reportFailure(m_window, std::make_exception_ptr(std::bad_alloc()));
        }
        // IDOK and IDCANCEL, the dialog manager's Enter and Escape, do nothing here.
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to the control that had it when the window was left.
        if (LOWORD(wParam) == WA_INACTIVE) {
            m_lastFocus = GetFocus();
        } else {
            SetFocus(m_lastFocus != nullptr && IsChild(m_window, m_lastFocus) ? m_lastFocus
                                                                              : InputMemo);
        }
        return 0;
    case WM_DPICHANGED:
        applyFontAndScale(HIWORD(wParam), reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        // A window whose creation failed ends nothing: the failure is yet to be shown, and a
        // quit message would close its box at once.
        if (!m_creationFailure) {
            PostQuitMessage(0);
        }
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void TMainForm::createControls()
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_window, GWLP_HINSTANCE));
    // Created in the description's order, the tab order.
    for (std::size_t i = 0; i < rules::kControls.size(); ++i) {
        const rules::ControlDescription &description = rules::kControls[i];
        const std::wstring caption = widenAscii(description.caption);
        const Kind kind = kindOf(description.kind);
        HWND control =
            CreateWindowExW(kind.exStyle, kind.className, caption.c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind.style, 0, 0, 10, 10, m_window,
                            reinterpret_cast<HMENU>(INT_PTR(kFirstId + i)), instance, nullptr);
        if (control == nullptr) {
            throw std::runtime_error("A control could not be created");
        }
        m_controls[i] = control;
    }
    SendMessageW(InputMemo, EM_SETLIMITTEXT, 0, 0); // no length limit
    SetWindowSubclass(InputMemo, inputMemoProc, 1, 0);
}

void TMainForm::applyFontAndScale(UINT dpi, const RECT *suggested)
{
    const std::wstring family = widenAscii(rules::kDesignFontFamily);
    m_font.reset(CreateFontW(-rules::fontHeightAt(int(dpi)), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, family.c_str()));
    if (!m_font) {
        throw std::bad_alloc();
    }
    int textHeight = rules::kDesignTextHeight;
    {
        durvanik::win32::WindowDc dc(m_window);
        const durvanik::win32::Selected selected(dc.get(), m_font.get());
        SIZE zero{};
        if (GetTextExtentPoint32W(dc.get(), L"0", 1, &zero)) {
            textHeight = zero.cy;
        }
    }
    const rules::Placement placement = rules::placeForm(textHeight);
    for (std::size_t i = 0; i < rules::kControls.size(); ++i) {
        const rules::Rect &r = placement.controls[i];
        SendMessageW(m_controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), TRUE);
        MoveWindow(m_controls[i], r.x, r.y, r.width, r.height, TRUE);
    }
    const rules::Size client = placement.client;
    RECT outer{0, 0, client.width, client.height};
    AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExStyle, dpi);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    if (suggested != nullptr) {
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(m_window, nullptr, 0, 0, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    // The frame the system really draws can differ from what it said it would (Wine keeps the
    // title bar at the system's density): the client area gets its size all the same.
    RECT got{};
    GetClientRect(m_window, &got);
    const int missingWidth = client.width - got.right;
    const int missingHeight = client.height - got.bottom;
    if (missingWidth != 0 || missingHeight != 0) {
        SetWindowPos(m_window, nullptr, 0, 0, width + missingWidth, height + missingHeight,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
}

void TMainForm::show(int showCommand)
{
    RECT outer{};
    GetWindowRect(m_window, &outer);
    const rules::Point at =
        rules::centredPosition({GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                               {outer.right - outer.left, outer.bottom - outer.top});
    SetWindowPos(m_window, nullptr, at.x, at.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    SetFocus(InputMemo);
}

void TMainForm::processMessage(MSG &message)
{
    if (takeAccessKey(message) || IsDialogMessageW(m_window, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool TMainForm::takeAccessKey(const MSG &message)
{
    if (message.hwnd != m_window && !IsChild(m_window, message.hwnd)) {
        return false;
    }
    const bool onButton = message.hwnd == ConvertButton;
    // The button's access key, as the window's rule takes it, and Enter on the focused button.
    const bool typed = (message.message == WM_SYSCHAR || message.message == WM_CHAR) &&
                       message.wParam < 0x80 &&
                       rules::pressesAccessKey(rules::kControls[rules::kConvertButton].caption,
                                               char(message.wParam), message.message == WM_SYSCHAR,
                                               GetKeyState(VK_CONTROL) < 0, onButton);
    const bool enter = message.message == WM_KEYDOWN && message.wParam == VK_RETURN && onButton;
    if (!typed && !enter) {
        return false;
    }
    guarded(m_window, 0, [this] {
        ConvertButtonClick();
        return LRESULT(0);
    });
    return true;
}

void TMainForm::ConvertButtonClick()
{
    auto *output = durvanik::win32::Win32SourceView::from(OutputMemo);
    if (output == nullptr) {
        throw std::logic_error("The output box is missing");
    }
    output->setSource(durvanik::SourceText());
    // The result keeps the codes' buffer itself: no copy.
    output->setSource(durvanik::ConvertText(inputCodes(InputMemo)));
}
