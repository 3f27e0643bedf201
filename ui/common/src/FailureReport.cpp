#include "durvanik/form/FailureReport.h"

#include <cstring>
#include <memory>
#include <new>

#include "durvanik/form/FormRules.h"

namespace durvanik::form {
namespace {

#ifdef __EMSCRIPTEN__
// The page's failure box is the browser's, made outside the module's memory: the module needs
// room only for the message it hands over. (Filling megabytes here was a tenth of the page's
// start.)
constexpr std::size_t kReserveSize = 64 * 1024;
#else
// Room for the toolkit's message box and its text.
constexpr std::size_t kReserveSize = 4 * 1024 * 1024;
#endif
std::unique_ptr<char[]> g_reserve;
bool g_reporting = false;
std::size_t g_failures = 0;

} // namespace

void takeReportReserve() noexcept
{
    if (!g_reserve) {
        // With nothrow a shortage leaves g_reserve null, and the next call tries again.
        g_reserve.reset(new (std::nothrow) char[kReserveSize]);
        if (g_reserve) {
            std::memset(g_reserve.get(), 0, kReserveSize); // really there, not just promised
        }
    }
}

std::size_t failuresSoFar() noexcept
{
    return g_failures;
}

std::string failureMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc &) {
        return std::string(kOutOfMemoryMessage);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "An unexpected error occurred";
    }
}

std::string failureText(std::exception_ptr failure)
{
    return failureText(std::string_view(failureMessage(std::move(failure))));
}

namespace detail {

bool beginReport() noexcept
{
    // Counted before the nesting test, so a failure during a report still shows in failuresSoFar.
    ++g_failures;
    if (g_reporting) {
        return false;
    }
    g_reporting = true;
    g_reserve.reset();
    return true;
}

void endReport() noexcept
{
    g_reporting = false;
    takeReportReserve();
}

} // namespace detail
} // namespace durvanik::form
