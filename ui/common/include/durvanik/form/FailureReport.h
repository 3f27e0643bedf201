#pragma once

// How every front-end reports a failure that escaped a handler, so that the report itself
// cannot fail: memory kept back is released before the report is built and taken again after
// it, a failure while building or showing the report is dropped, and a failure while a report
// is up is not reported again (the first box is still there to be closed).

#include <cstddef>
#include <exception>
#include <string>

namespace durvanik::form {

// Keeps memory back for the next report; called at start-up and after every report.
void takeReportReserve() noexcept;

// How many failures have been reported so far, those dropped included. Anything that keeps a
// copy of state it does not own reads it anew after a failure, which may have left that state
// half-changed.
std::size_t failuresSoFar() noexcept;

// The failure's message in the system's 8-bit encoding, before the full-stop rule: the
// out-of-memory text, an exception's own message, or a general one.
std::string failureMessage(std::exception_ptr failure);
// The text a report shows for the failure: its message by the window's full-stop rule, in the
// same encoding. (A character outside ASCII sorts after "." in every encoding, so the rule
// reads the 8-bit text as it would the front-end's own.)
std::string failureText(std::exception_ptr failure);

namespace detail {
bool beginReport() noexcept;
void endReport() noexcept;
} // namespace detail

// Runs show, which builds and shows the report, under the rules above.
template <typename Show>
void reportOnce(Show &&show) noexcept
{
    if (!detail::beginReport()) {
        return;
    }
    try {
        show();
    } catch (...) {
        // Not even the report could be built; the program goes on without it.
    }
    detail::endReport();
}

} // namespace durvanik::form
