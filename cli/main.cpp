// text2durvanik-cli: converts a file or standard input to DuRvAnIk source on standard output.
// It streams, so inputs of any size convert in bounded memory; every failure ends in a message
// on standard error and a non-zero exit, never in a truncated output that looks complete.

#include "durvanik/Conversion.h"
#include "durvanik/Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char *kProgram = "text2durvanik-cli";
constexpr std::size_t kChunkSize = 64 * 1024;

enum ExitCode
{
    Success = 0,
    Failure = 1,
    UsageError = 2
};

int report(const std::string &message, int code = Failure)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return code;
}

// A file name as the shell's own tools print it: in single quotes, with every control
// character written as $'\ooo' outside them, so that a message always stays on one line and
// no escape sequence reaches the terminal.
std::string quotedName(std::string_view name)
{
    std::string out;
    bool open = false;
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f) {
            if (open) {
                out += '\'';
                open = false;
            }
            static constexpr std::string_view kLetters = "abtnvfr"; // codes 7 to 13
            char escaped[8];
            if (code >= 7 && code <= 13) {
                std::snprintf(escaped, sizeof escaped, "$'\\%c'", kLetters[code - 7]);
            } else {
                std::snprintf(escaped, sizeof escaped, "$'\\%03o'", code);
            }
            out += escaped;
            continue;
        }
        if (!open) {
            out += '\'';
            open = true;
        }
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    if (open || out.empty()) {
        out += out.empty() ? "''" : "'";
    }
    return out;
}

std::string systemError(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

bool writeAll(const char *data, std::size_t size)
{
    return std::fwrite(data, 1, size, stdout) == size;
}

int printText(std::string_view text)
{
    if (!writeAll(text.data(), text.size()) || std::fflush(stdout) != 0) {
        return report(systemError("write error", errno));
    }
    return Success;
}

int printHelp()
{
    return printText("Usage: text2durvanik-cli [FILE]\n"
                     "Convert the text of FILE, or standard input when FILE is - or absent, to\n"
                     "DuRvAnIk source: one line for every byte, written to standard output.\n"
                     "The input is read as raw bytes; no line breaks are translated.\n"
                     "\n"
                     "  --help     show this help and exit\n"
                     "  --version  show the version and exit\n"
                     "  --         end the options: a FILE that follows may begin with -\n"
                     "\n"
                     "Exit status: 0 when the whole input was converted and written; 1 when a\n"
                     "file could not be read, a write failed or memory ran out; 2 for an\n"
                     "unknown option or more than one FILE.\n");
}

int convertStream(std::FILE *input, const std::string &name)
{
    std::vector<std::uint8_t> codes(kChunkSize);
    const std::size_t outSize = durvanik::StreamConverter::bufferSize(kChunkSize);
    const auto buffer = std::make_unique_for_overwrite<char[]>(outSize);
    const std::span<char> out(buffer.get(), outSize);
    durvanik::StreamConverter converter;

    for (;;) {
        const std::size_t got = std::fread(codes.data(), 1, codes.size(), input);
        if (got > 0) {
            const std::size_t size = converter.convert({codes.data(), got}, out);
            if (!writeAll(out.data(), size)) {
                return report(systemError("write error", errno));
            }
        }
        if (got < codes.size()) {
            if (std::ferror(input)) {
                return report(systemError("cannot read " + name, errno));
            }
            if (std::feof(input)) {
                break;
            }
        }
    }
    const std::size_t size = converter.finish(out);
    if (!writeAll(out.data(), size) || std::fflush(stdout) != 0) {
        return report(systemError("write error", errno));
    }
    return Success;
}

} // namespace

namespace {

int run(int argc, char **argv)
{
#ifdef SIGPIPE
    // A closed pipe is reported like any other write failure instead of ending silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif

    const char *path = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--help") {
            return printHelp();
        }
        if (!optionsEnded && arg == "--version") {
            return printText(std::string(kProgram) + " " + durvanik::product::kVersion + "\n");
        }
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return report("unknown option '" + std::string(arg) + "' (see --help)", UsageError);
        }
        if (path != nullptr) {
            return report("only one FILE may be given (see --help)", UsageError);
        }
        path = argv[i];
    }

    if (path == nullptr || std::string_view(path) == "-") {
        return convertStream(stdin, "standard input");
    }
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return report(systemError("cannot open " + quotedName(path), errno));
    }
    const int result = convertStream(file, quotedName(path));
    std::fclose(file);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Said without building a string: there is no memory to build one.
        std::fputs("text2durvanik-cli: not enough memory\n", stderr);
        return Failure;
    }
}
