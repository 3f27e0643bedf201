// Runs the built filter as a user would and checks its output, its messages and its exit
// status. The program is started directly, with files for its standard streams, so that the
// same suite runs the Windows build under Wine; what needs a POSIX shell (pipes, a full disk,
// limits) is checked on POSIX only.

#include "durvanik/Conversion.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
extern char **environ;
#endif

namespace {

namespace fs = std::filesystem;

// Paths and arguments are UTF-8 here, as the filter's messages are.
fs::path pathOf(std::string_view utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path &path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

#ifndef _WIN32
// A path as one word of a POSIX shell's command line.
std::string quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}
#endif

// Messages on standard error are text: on Windows their lines end in CR LF.
std::string messageLines(std::string text)
{
#ifdef _WIN32
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.insert(at, 1, '\r');
    }
#endif
    return text;
}

struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

#ifdef _WIN32
// A command line as the C run-time splits it back into arguments.
std::wstring commandLine(const std::vector<std::wstring> &args)
{
    std::wstring line;
    for (const std::wstring &arg : args) {
        if (!line.empty()) {
            line += L' ';
        }
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, L'\\');
        line += L'"';
    }
    return line;
}

HANDLE inheritable(const fs::path &path, bool write)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs program with args, standard input read from in, and returns its exit status.
int spawn(const std::vector<std::string> &args, const fs::path &in, const fs::path &out,
          const fs::path &err)
{
    std::vector<std::wstring> wide{fs::path(DURVANIK_CLI_PATH).wstring()};
    for (const std::string &arg : args) {
        wide.push_back(pathOf(arg).wstring());
    }
    std::wstring line = commandLine(wide);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inheritable(in, false);
    si.hStdOutput = inheritable(out, true);
    si.hStdError = inheritable(err, true);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    DWORD status = DWORD(-1);
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &status);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    return int(status);
}
#else
int spawn(const std::vector<std::string> &args, const fs::path &in, const fs::path &out,
          const fs::path &err)
{
    std::vector<std::string> owned{DURVANIK_CLI_PATH};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        waitpid(pid, &status, 0);
        status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}
#endif

class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("durvanik-cli-test-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(std::random_device{}()));
        fs::create_directories(m_dir);
        file("empty", "");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path file(const std::string &name, const std::string &content)
    {
        const fs::path path = m_dir / pathOf(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string read(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs the filter with args and standard input read from input (an empty file if none).
    Result run(const std::vector<std::string> &args, std::optional<fs::path> input = {})
    {
        const fs::path out = m_dir / "stdout";
        const fs::path err = m_dir / "stderr";
        const int status = spawn(args, input.value_or(m_dir / "empty"), out, err);
        return {status, read(out), read(err)};
    }

    fs::path m_dir;
};

std::string expected(std::string_view input)
{
    return std::string(durvanik::ConvertText(durvanik::asCodes(input)).text());
}

TEST_F(Cli, ConvertsStandardInputAndFilesAlike)
{
    const std::string input = "A\nB\r\n\xc3\xa9";
    const fs::path path = file("in.txt", input);
    const struct
    {
        std::vector<std::string> args;
        std::optional<fs::path> input;
    } cases[] = {
        {{}, path},
        {{"-"}, path},
        {{path.string()}, {}},
        {{"--", path.string()}, {}},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args, c.input);
        EXPECT_EQ(r.status, 0) << c.args.size();
        // Raw bytes both ways: a line feed alone stays 10, and no CR is added to the output.
        EXPECT_EQ(r.out, expected(input)) << c.args.size();
        EXPECT_EQ(r.err, "") << c.args.size();
    }
}

TEST_F(Cli, NamesWithLettersOfAnyScriptOpenAndAreNamedAsTheyAre)
{
    // "in ж.txt": on Windows, outside every ANSI code page that has Latin letters.
    const std::string name = "in \xd0\xb6.txt";
    const Result converted = run({utf8Of(file(name, "AB"))});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.out, expected("AB"));
    EXPECT_EQ(converted.err, "");

    const std::string missing = utf8Of(m_dir / pathOf("missing \xd0\xb6.txt"));
    const Result failed = run({missing});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, messageLines("text2durvanik-cli: cannot open '" + missing +
                                       "': No such file or directory\n"));
}

TEST_F(Cli, EmptyInputGivesTheEmptyBlock)
{
    const Result r = run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\n0<.\n\n}\n");
}

TEST_F(Cli, LargeInputStreamsToTheOnePieceResult)
{
    std::mt19937 rng(3);
    std::string input(700 * 1000 + 13, '\0');
    for (auto &c : input) {
        c = static_cast<char>(rng());
    }
    const Result r = run({}, file("big", input));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected(input));
}

TEST_F(Cli, HelpAndVersion)
{
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: text2durvanik-cli [FILE]\n", 0), 0U) << help.out;

    const Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "text2durvanik-cli 1.0\n");
}

TEST_F(Cli, FailuresGiveOneLineAndANonZeroExit)
{
    const struct
    {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--frobnicate"}, "text2durvanik-cli: unknown option '--frobnicate' (see --help)\n"},
        // An option is quoted as a name is: one line, and no escape sequence gets through.
        {{"-a\nb"}, "text2durvanik-cli: unknown option '-a'$'\\n''b' (see --help)\n"},
        {{"-\x1b[2J"}, "text2durvanik-cli: unknown option '-'$'\\033''[2J' (see --help)\n"},
        {{"a", "b"}, "text2durvanik-cli: only one FILE may be given (see --help)\n"},
        {{(m_dir / "missing").string()},
         "text2durvanik-cli: cannot open '" + (m_dir / "missing").string() +
             "': No such file or directory\n"},
#ifdef _WIN32
        // Windows will not open a folder as a file at all.
        {{m_dir.string()},
         "text2durvanik-cli: cannot open '" + m_dir.string() + "': Permission denied\n"},
#else
        {{m_dir.string()},
         "text2durvanik-cli: cannot read '" + m_dir.string() + "': Is a directory\n"},
#endif
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args.front();
        EXPECT_EQ(r.err, messageLines(c.message)) << c.args.front();
        EXPECT_EQ(r.out, "") << c.args.front();
    }
}

#ifndef _WIN32
TEST_F(Cli, FailedWritesAreReported)
{
    const fs::path input = file("in", std::string(100000, 'x'));
    const fs::path err = m_dir / "err";
    const fs::path status = m_dir / "status";
    const std::string convert =
        quoted(DURVANIK_CLI_PATH) + " <" + quoted(input) + " 2>" + quoted(err);
    const std::string keepStatus = "; echo $? >" + quoted(status);
    const struct
    {
        std::string script;
        std::string message;
    } cases[] = {
        {convert + " >/dev/full" + keepStatus,
         "text2durvanik-cli: write error: No space left on device\n"},
        // The reader goes away after one byte; the filter must not end as if all was written.
        {"{ " + convert + keepStatus + "; } | head -c 1 >/dev/null",
         "text2durvanik-cli: write error: Broken pipe\n"},
    };
    for (const auto &c : cases) {
        const fs::path script = file("script.sh", c.script);
        ASSERT_EQ(std::system(("sh " + quoted(script)).c_str()), 0) << c.script;
        EXPECT_NE(read(status), "0\n") << c.script;
        EXPECT_EQ(read(err), c.message) << c.script;
    }
}

// Reading the file it writes to would grow it without end: refused as cat refuses it, and the
// file left as it was. A file emptied for the output, another file and a pipe convert.
TEST_F(Cli, TheFileItWritesToIsNotItsInput)
{
    const fs::path err = m_dir / "err";
    const fs::path status = m_dir / "status";
    const std::string cli = quoted(DURVANIK_CLI_PATH);
    const std::string f = quoted(m_dir / "f");
    const std::string g = quoted(m_dir / "g");
    const std::string keep = " 2>" + quoted(err) + "; echo $? >" + quoted(status);
    const std::string refused = ": input file is output file\n";
    const struct
    {
        std::string command;
        std::string status;
        std::string message;
        std::string f;
    } cases[] = {
        {cli + " " + f + " >>" + f, "1\n", "text2durvanik-cli: " + f + refused, "AB"},
        {cli + " <" + f + " >>" + f, "1\n", "text2durvanik-cli: standard input" + refused, "AB"},
        {cli + " " + f + " 1<>" + f, "1\n", "text2durvanik-cli: " + f + refused, "AB"},
        {cli + " " + f + " >" + f, "0\n", "", "{\n0<.\n\n}\n"},
        {cli + " " + f + " >>" + g, "0\n", "", "AB"},
        {"printf AB | " + cli + " >>" + f, "0\n", "", "AB" + expected("AB")},
    };
    for (const auto &c : cases) {
        file("f", "AB");
        const fs::path script = file("script.sh", c.command + keep);
        ASSERT_EQ(std::system(("sh " + quoted(script)).c_str()), 0) << c.command;
        EXPECT_EQ(read(status), c.status) << c.command;
        EXPECT_EQ(read(err), c.message) << c.command;
        EXPECT_EQ(read(m_dir / "f"), c.f) << c.command;
    }
    EXPECT_EQ(read(m_dir / "g"), expected("AB"));
}

TEST_F(Cli, NamesWithControlCharactersStayOnOneLine)
{
    const struct
    {
        std::string name;
        std::string shown; // after the quoted folder and its '/'
    } cases[] = {
        {"a\nb", "a'$'\\n''b'"},
        {"\x1b[31mred", "'$'\\033''[31mred'"},
        {"it's", "it'\\''s'"},
        // C1 controls: CSI as U+009B in UTF-8 and as a lone byte; the same byte inside a
        // letter ("\xc4\x9b" is e with caron) is no control.
        {"\xc2\x9b"
         "2J",
         "'$'\\302\\233''2J'"},
        {"\x9b"
         "2J",
         "'$'\\233''2J'"},
        {"\xc4\x9b", "\xc4\x9b'"},
    };
    for (const auto &c : cases) {
        const Result r = run({(m_dir / c.name).string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "text2durvanik-cli: cannot open '" + m_dir.string() + "/" + c.shown +
                             ": No such file or directory\n");
    }
}

#ifndef DURVANIK_SANITIZE // the sanitizers' run-time cannot start in a small address space
TEST_F(Cli, RunningOutOfMemoryIsReportedNotAborted)
{
    const fs::path input = file("in", std::string(1000, 'x'));
    const fs::path out = m_dir / "stdout";
    const fs::path err = m_dir / "stderr";
    enum class Outcome
    {
        NotStarted, // the dynamic loader gave up before the program ran
        Reported,
        Converted
    };
    const auto runWith = [&](int kib) {
        const std::string command = "(ulimit -v " + std::to_string(kib) + "; exec " +
                                    quoted(DURVANIK_CLI_PATH) + " <" + quoted(input) + " >" +
                                    quoted(out) + " 2>" + quoted(err) + ")";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << kib << " KiB";
        const int status = WEXITSTATUS(raw);
        const std::string message = read(err);
        if (status == 127 && message.rfind("text2durvanik-cli: ", 0) != 0) {
            return Outcome::NotStarted;
        }
        if (status == 1) {
            EXPECT_EQ(message, "text2durvanik-cli: not enough memory\n") << kib << " KiB";
            return Outcome::Reported;
        }
        EXPECT_EQ(status, 0) << kib << " KiB: " << message;
        EXPECT_EQ(read(out), expected(std::string(1000, 'x'))) << kib << " KiB";
        return Outcome::Converted;
    };
    // The least limit that converts, found by halving; below it, in small steps, the limits at
    // which the program's buffers, then the failure's own exception, no longer fit: each
    // allocation fails at a limit of its own there.
    int low = 3000;
    int high = 16000;
    ASSERT_EQ(runWith(high), Outcome::Converted);
    while (high - low > 10) {
        const int middle = (low + high) / 2;
        (runWith(middle) == Outcome::Converted ? high : low) = middle;
    }
    bool reported = false;
    for (int kib = high - 10; kib >= std::max(3000, high - 400); kib -= 10) {
        const Outcome outcome = runWith(kib);
        EXPECT_NE(outcome, Outcome::Converted) << kib << " KiB, below the least that converts";
        reported = reported || outcome == Outcome::Reported;
    }
    EXPECT_TRUE(reported);
}
#endif

#endif // _WIN32

} // namespace
