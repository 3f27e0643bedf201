// How long ConvertText takes over one input, the same code natively and in WebAssembly, so that
// the browser benchmark can set the page's conversion beside the native one for the same codes.
// Natively: convert_timing FILE prints the milliseconds; in a page: the bindings below.

#include "durvanik/Conversion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The time of one conversion: the fastest of at least three samples and a third of a second of
// them, each of as many conversions as take 5 ms or more (a page's clock counts in steps of a
// tenth of a millisecond).
double convertTextMilliseconds(std::span<const std::uint8_t> codes)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    double total = 0;
    std::size_t perSample = 1;
    for (int sample = 0; sample < 3 || total < 333;) {
        const auto start = Clock::now();
        for (std::size_t i = 0; i < perSample; ++i) {
            const auto source = durvanik::ConvertText(codes);
            if (source.lineCount() != codes.size() + 4) {
                return -1;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        total += ms;
        if (ms < 5) {
            perSample *= 2;
            continue;
        }
        best = std::min(best, ms / double(perSample));
        ++sample;
    }
    return best;
}

} // namespace

#if defined(__EMSCRIPTEN__)
#include <emscripten/bind.h>

namespace {

std::vector<std::uint8_t> g_codes;

// Room for codes the page writes; the address where they go.
std::uintptr_t benchInput(std::size_t size)
{
    g_codes.assign(size, 0);
    return reinterpret_cast<std::uintptr_t>(g_codes.data());
}

double benchConvertText()
{
    return convertTextMilliseconds(g_codes);
}

} // namespace

EMSCRIPTEN_BINDINGS(convert_timing)
{
    emscripten::function("benchInput", &benchInput);
    emscripten::function("benchConvertText", &benchConvertText);
}
#else
#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_timing FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> codes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
        std::fprintf(stderr, "convert_timing: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("%.6f\n", convertTextMilliseconds(codes));
    return 0;
}
#endif
