/*
 * Turns a caught exception into a modal message box, with its text and caption widened from the
 * ANSI code page.
 */
#include "Failures.h"

#include <string>
#include <string_view>

#include "durvanik/form/FailureReport.h"
#include "durvanik/form/FormRules.h"
#include "CodePageText.h"

namespace durvanik::win32 {

void reportFailure(HWND owner, std::exception_ptr failure) noexcept
{
    form::reportOnce([owner, &failure] {
        const std::wstring text = fromCodePage(form::failureText(std::move(failure)));
        const std::wstring caption = fromCodePage(form::kCaption);
        // GA_ROOT finds the top-level window when owner is a child control, so the whole window is
        // disabled meanwhile.
        MessageBoxW(owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr, text.c_str(),
                    caption.c_str(), MB_OK | MB_ICONSTOP);
    });
}

} // namespace durvanik::win32
