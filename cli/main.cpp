// text2durvanik-cli: converts a file or standard input to DuRvAnIk source on standard output.
// It streams, so inputs of any size convert in bounded memory; every failure ends in a message
// on standard error and a non-zero exit, never in a truncated output that looks complete.

#include "durvanik/Conversion.h"
#include "durvanik/Version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// One argument of the command line: as UTF-8, to match options and to name it in messages,
// and as the system's own path, to open it. On Windows the arguments come as UTF-16, so that a
// file name with letters outside the ANSI code page opens too.
struct Argument
{
    std::string text;
    std::filesystem::path path;
};

#ifdef _WIN32
std::string utf8(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// A console shows the message in UTF-16, every letter whatever its code page; a file or a pipe
// gets it as UTF-8.
void writeMessage(const std::string &line)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
        const int size = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
        std::wstring wide(std::size_t(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), size);
        DWORD written = 0;
        WriteConsoleW(err, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    std::fputs(line.c_str(), stderr);
}
#else
void writeMessage(const std::string &line)
{
    std::fputs(line.c_str(), stderr);
}
#endif

std::FILE *openInput(const std::filesystem::path &path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

int report(const std::string &message, int code = Failure)
{
    writeMessage(std::string(kProgram) + ": " + message + "\n");
    return code;
}

// The length of the well-formed UTF-8 sequence at the start of text, or 0 where there is none.
std::size_t utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xc2 && lead <= 0xdf ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Whether the character at the start of text, length bytes long, is a control character:
// C0 and DEL, and C1 both as a lone byte (as an 8-bit terminal reads it) and as U+0080 to
// U+009F in UTF-8. A terminal acts on any of them, CSI (9B) among them.
bool isControl(std::string_view text, std::size_t length)
{
    const auto code = static_cast<unsigned char>(text[0]);
    if (length == 0) {
        return code >= 0x80 && code <= 0x9f;
    }
    return code < 0x20 || code == 0x7f ||
           (length == 2 && code == 0xc2 && static_cast<unsigned char>(text[1]) <= 0x9f);
}

// A file name or an argument as the shell's own tools print it: in single quotes, with every
// control character written as $'\ooo' outside them, so that a message always stays on one
// line and no escape sequence reaches the terminal.
std::string quotedName(std::string_view name)
{
    std::string out;
    bool open = false;
    while (!name.empty()) {
        const std::size_t length = utf8Length(name);
        const std::size_t size = std::max<std::size_t>(length, 1);
        if (isControl(name, length)) {
            if (open) {
                out += '\'';
                open = false;
            }
            out += "$'";
            for (std::size_t i = 0; i < size; ++i) {
                const auto code = static_cast<unsigned char>(name[i]);
                static constexpr std::string_view kLetters = "abtnvfr"; // codes 7 to 13
                char escaped[8];
                if (code >= 7 && code <= 13) {
                    std::snprintf(escaped, sizeof escaped, "\\%c", kLetters[code - 7]);
                } else {
                    std::snprintf(escaped, sizeof escaped, "\\%03o", code);
                }
                out += escaped;
            }
            out += '\'';
        } else {
            if (!open) {
                out += '\'';
                open = true;
            }
            for (std::size_t i = 0; i < size; ++i) {
                if (name[i] == '\'') {
                    out += "'\\''";
                } else {
                    out += name[i];
                }
            }
        }
        name.remove_prefix(size);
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

// Whether input is the regular file standard output writes to, and not emptied for it: the
// filter would then read back what it writes and grow the file without end. The test is cat's.
bool isOwnOutput(std::FILE *input)
{
#ifdef _WIN32
    (void)input;
    return false;
#else
    struct stat in
    {
    };
    struct stat out
    {
    };
    if (fstat(fileno(input), &in) != 0 || fstat(STDOUT_FILENO, &out) != 0 ||
        !S_ISREG(out.st_mode) || in.st_dev != out.st_dev || in.st_ino != out.st_ino) {
        return false;
    }
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    return out.st_size > 0 || (flags != -1 && (flags & O_APPEND) != 0);
#endif
}

int convertStream(std::FILE *input, const std::string &name)
{
    if (isOwnOutput(input)) {
        return report(name + ": input file is output file");
    }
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

int run(const std::vector<Argument> &args)
{
#ifdef SIGPIPE
    // A closed pipe is reported like any other write failure instead of ending silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif

    const Argument *path = nullptr;
    bool optionsEnded = false;
    for (const Argument &argument : args) {
        const std::string_view arg = argument.text;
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
            return report("unknown option " + quotedName(arg) + " (see --help)", UsageError);
        }
        if (path != nullptr) {
            return report("only one FILE may be given (see --help)", UsageError);
        }
        path = &argument;
    }

    if (path == nullptr || path->text == "-") {
        return convertStream(stdin, "standard input");
    }
    std::FILE *file = openInput(path->path);
    if (file == nullptr) {
        return report(systemError("cannot open " + quotedName(path->text), errno));
    }
    const int result = convertStream(file, quotedName(path->text));
    std::fclose(file);
    return result;
}

// Where a failure cannot even be thrown, because the memory for the exception itself cannot be
// had, the run-time ends the program here: one line, written without taking any memory, and
// the exit status of every other failure.
[[noreturn]] void endWithoutMemory() noexcept
{
    static constexpr char kNoMemory[] = "text2durvanik-cli: not enough memory\n";
    static constexpr char kInternal[] = "text2durvanik-cli: internal error\n";
    bool memory = true;
    if (const std::exception_ptr active = std::current_exception()) {
        try {
            std::rethrow_exception(active);
        } catch (const std::bad_alloc &) {
        } catch (...) {
            memory = false;
        }
    }
    const std::string_view line =
        memory ? std::string_view(kNoMemory) : std::string_view(kInternal);
#ifdef _WIN32
    (void)!_write(2, line.data(), unsigned(line.size()));
#else
    (void)!write(2, line.data(), line.size());
#endif
    std::_Exit(Failure);
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv)
#else
int main(int argc, char **argv)
#endif
{
    std::set_terminate(endWithoutMemory);
    try {
        std::vector<Argument> args;
        for (int i = 1; i < argc; ++i) {
#ifdef _WIN32
            args.push_back({utf8(argv[i]), std::filesystem::path(argv[i])});
#else
            args.push_back({argv[i], std::filesystem::path(argv[i])});
#endif
        }
        return run(args);
    } catch (const std::bad_alloc &) {
        // Said without building a string: there is no memory to build one.
        std::fputs("text2durvanik-cli: not enough memory\n", stderr);
        return Failure;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "text2durvanik-cli: %s\n", e.what());
        return Failure;
    }
}
