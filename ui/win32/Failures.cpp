#include "Failures.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "durvanik/view/FormRules.h"

namespace durvanik::win32 {
namespace {

constexpr std::size_t kReserveSize = 4 * 1024 * 1024;
std::unique_ptr<char[]> g_reserve;
bool g_reporting = false;

std::wstring widen(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

} // namespace

void takeReserve() noexcept
{
    if (!g_reserve) {
        g_reserve.reset(new (std::nothrow) char[kReserveSize]);
        if (g_reserve) {
            std::memset(g_reserve.get(), 0, kReserveSize);
        }
    }
}

std::wstring failureMessage(std::exception_ptr failure)
{
    std::wstring message;
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc &) {
        message = widen(form::kOutOfMemoryMessage);
    } catch (const std::exception &e) {
        message = widen(e.what());
    } catch (...) {
        message = L"An unexpected error occurred";
    }
    return form::failureText(std::wstring_view(message));
}

void reportFailure(HWND owner, std::exception_ptr failure) noexcept
{
    if (g_reporting) {
        return;
    }
    g_reporting = true;
    g_reserve.reset();
    try {
        const std::wstring text = failureMessage(std::move(failure));
        const std::wstring caption = widen(form::kCaption);
        MessageBoxW(owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr, text.c_str(),
                    caption.c_str(), MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Not even the report could be built; the program goes on without it.
    }
    g_reporting = false;
    takeReserve();
}

} // namespace durvanik::win32
