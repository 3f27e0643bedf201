#include "Win32SourceView.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "durvanik/form/FormRules.h"
#include "Accessible.h"
#include "CodePageText.h"
#include "SourceTextUtf16.h"

namespace durvanik::win32 {
namespace {

// A value larger than this is left out of what assistive technology reads: no screen reader
// reads hundreds of megabytes, and building the string would double the memory the output
// takes.
constexpr std::size_t kMaxAccessibleValue = 16 * 1024 * 1024;

bool held(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

std::optional<view::Key> viewKey(WPARAM virtualKey)
{
    static constexpr std::pair<WPARAM, view::Key> kKeys[] = {
        {VK_LEFT, view::Key::Left}, {VK_RIGHT, view::Key::Right},   {VK_UP, view::Key::Up},
        {VK_DOWN, view::Key::Down}, {VK_PRIOR, view::Key::PageUp},  {VK_NEXT, view::Key::PageDown},
        {VK_HOME, view::Key::Home}, {VK_END, view::Key::End},       {'A', view::Key::A},
        {'C', view::Key::C},        {VK_INSERT, view::Key::Insert},
    };
    for (const auto &[virtualCode, key] : kKeys) {
        if (virtualKey == virtualCode) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace

void Win32SourceView::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &windowProcedure<Win32SourceView>;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.hbrBackground = nullptr; // the view paints all of itself
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0) {
        throw std::runtime_error("The output box's window class could not be registered");
    }
}

Win32SourceView *Win32SourceView::from(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, int(std::size(name)));
    if (std::wstring_view(name) != kClassName) {
        return nullptr;
    }
    return reinterpret_cast<Win32SourceView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32SourceView::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        m_platform.setFont(reinterpret_cast<HFONT>(wParam));
        m_platform.measure(m_view);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_platform.font());
    case WM_SIZE:
        m_view.resize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        m_platform.paint(m_view);
        return 0;
    case WM_GETDLGCODE:
        // Arrows move the caret here; Tab, Enter and Escape stay the window's. Typed characters
        // are claimed too, and change nothing: otherwise the dialog manager would take a letter
        // as the button's access key.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        return key(wParam) ? 0 : DefWindowProcW(m_window, message, wParam, lParam);
    case WM_VSCROLL:
        scroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        mouseMessage(message, wParam, lParam);
        return 0;
    case WM_TIMER:
        if (wParam == Win32ViewPlatform::kAutoScrollTimer) {
            m_view.autoScrollTick();
        }
        return 0;
    case WM_CONTEXTMENU:
        contextMenu(lParam);
        return 0;
    default:
        return serviceMessage(message, wParam, lParam);
    }
}

void Win32SourceView::mouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_MOUSEWHEEL:
        wheel(GET_WHEEL_DELTA_WPARAM(wParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(m_window);
        m_view.mousePress(
            x, y, (wParam & MK_SHIFT) != 0,
            m_clicks.press(double(DWORD(GetMessageTime())), x, y, message == WM_LBUTTONDBLCLK));
        break;
    case WM_MOUSEMOVE:
        m_view.mouseMove(x, y);
        break;
    default: // the button let go, or the capture taken away
        m_view.mouseRelease();
        break;
    }
}

// The focus, and what other programs ask of the view: its text, read as an edit box's is
// (with CR LF line breaks, and nothing can set it), the clipboard and assistive technology.
LRESULT Win32SourceView::serviceMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        m_view.focusIn();
        return 0;
    case WM_KILLFOCUS:
        m_view.focusOut();
        m_platform.focusLost();
        return 0;
    case WM_COPY:
        m_view.copy();
        return 0;
    case WM_GETOBJECT:
        return accessibleObject(
            m_window, wParam, lParam,
            {form::kControls[form::kOutputMemo].accessibleName, &accessibleValue}, &DefWindowProcW);
    case WM_RENDERFORMAT:
    case WM_RENDERALLFORMATS:
    case WM_DESTROYCLIPBOARD:
        m_platform.clipboardMessage(message, wParam);
        return 0;
    case WM_GETTEXTLENGTH:
        return toInt(windowsTextUnits(m_view.source()));
    case WM_GETTEXT:
        return LRESULT(copyWindowsText(m_view.source(), reinterpret_cast<wchar_t *>(lParam),
                                       std::min<std::size_t>(wParam, INT_MAX)));
    case WM_SETTEXT:
        return FALSE;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

bool Win32SourceView::key(WPARAM virtualKey)
{
    const std::optional<view::Key> k = viewKey(virtualKey);
    return k && m_view.key(*k, held(VK_CONTROL), held(VK_SHIFT));
}

void Win32SourceView::scroll(WORD request)
{
    static constexpr std::pair<WORD, view::ScrollRequest> kRequests[] = {
        {SB_LINEUP, view::ScrollRequest::LineUp}, {SB_LINEDOWN, view::ScrollRequest::LineDown},
        {SB_PAGEUP, view::ScrollRequest::PageUp}, {SB_PAGEDOWN, view::ScrollRequest::PageDown},
        {SB_TOP, view::ScrollRequest::Top},       {SB_BOTTOM, view::ScrollRequest::Bottom},
    };
    for (const auto &[code, scrollRequest] : kRequests) {
        if (request == code) {
            m_view.scroll(scrollRequest);
            return;
        }
    }
    if (request == SB_THUMBTRACK || request == SB_THUMBPOSITION) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        GetScrollInfo(m_window, SB_VERT, &info);
        m_view.scrollTo(std::size_t(std::max(0, info.nTrackPos)));
    }
}

void Win32SourceView::wheel(int delta)
{
    // The user's setting: lines a notch, or WHEEL_PAGESCROLL for a page; Windows's default
    // where it cannot be read.
    UINT lines = 3;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
        lines = 3;
    }
    // Wine hands WHEEL_PAGESCROLL back as INT_MAX.
    const bool page = lines == WHEEL_PAGESCROLL || lines == UINT(INT_MAX);
    m_view.wheel(delta, page ? view::SourceView::kWheelPage : lines);
}

void Win32SourceView::contextMenu(LPARAM at)
{
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (point.x == -1 && point.y == -1) { // from the keyboard
        m_view.contextMenu(std::nullopt);
        return;
    }
    ScreenToClient(m_window, &point);
    m_view.contextMenu(std::pair{double(point.x), int(point.y)});
}

BSTR Win32SourceView::accessibleValue(HWND window)
{
    const Win32SourceView *view = from(window);
    if (view == nullptr || view->m_view.source().size() > kMaxAccessibleValue) {
        return nullptr;
    }
    return newWindowsText(view->m_view.source());
}

} // namespace durvanik::win32
