// Checks ConvertText on arbitrary input against the independent decoder, a range of its text
// chosen by the input's first bytes against the same range of the whole, and the streaming
// converter, cut where the input's first byte says, against the one-piece result.

#include "durvanik/Conversion.h"

#include "support/SourceDecoder.h"

#include <cstdlib>
#include <cstdio>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> codes(data, size);
    const auto source = durvanik::ConvertText(codes);

    const std::string text = source.text();
    const auto decoded = durvanik::testing::decodeSource(text);
    if (!decoded.ok() || decoded.codes.size() != size ||
        !std::equal(decoded.codes.begin(), decoded.codes.end(), data) ||
        source.lineCount() != size + 4) {
        std::fprintf(stderr, "decoding failed: %s\n", decoded.error.c_str());
        std::abort();
    }

    if (size >= 2) {
        const std::size_t start = data[0] * text.size() / 256;
        const std::size_t end = start + data[1] * (text.size() - start) / 255;
        std::string range(end - start, '\0');
        if (source.write(start, end, range.data()) != range.size() ||
            range != text.substr(start, end - start)) {
            std::fprintf(stderr, "range [%zu, %zu) differs\n", start, end);
            std::abort();
        }
    }

    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    durvanik::StreamConverter converter;
    std::string buffer(durvanik::StreamConverter::bufferSize(size), '\0');
    const std::span<char> out(buffer);
    std::size_t n = converter.convert(codes.first(cut), out);
    n += converter.convert(codes.subspan(cut), out.subspan(n));
    n += converter.finish(out.subspan(n));
    if (std::string_view(buffer.data(), n) != text) {
        std::fprintf(stderr, "streaming cut at %zu differs\n", cut);
        std::abort();
    }
    return 0;
}
