#include "Failures.h"

#include <string>
#include <string_view>

#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "Win32Text.h"

namespace durvanik::win32 {
namespace {

// The text shown for a failure, by the window's full-stop rule.
std::wstring failureText(std::exception_ptr failure)
{
    const std::wstring message = fromCodePage(form::failureMessage(std::move(failure)));
    return form::failureText(std::wstring_view(message));
}

} // namespace

void reportFailure(HWND owner, std::exception_ptr failure) noexcept
{
    form::reportOnce([owner, &failure] {
        const std::wstring text = failureText(std::move(failure));
        const std::wstring caption = fromCodePage(form::kCaption);
        MessageBoxW(owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr, text.c_str(),
                    caption.c_str(), MB_OK | MB_ICONSTOP);
    });
}

} // namespace durvanik::win32
