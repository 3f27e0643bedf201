// Runs the built filter as a user would, through the shell, and checks its output, its
// messages and its exit status.

#include "durvanik/Conversion.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}

struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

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
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path file(const std::string &name, const std::string &content)
    {
        const fs::path path = m_dir / name;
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

    // shellArgs follows the program's name in a shell command line; stdout and stderr are
    // captured unless shellArgs redirects them itself.
    Result run(const std::string &shellArgs)
    {
        const fs::path out = m_dir / "stdout";
        const fs::path err = m_dir / "stderr";
        const std::string command =
            quoted(DURVANIK_CLI_PATH) + " " + shellArgs + " >" + quoted(out) + " 2>" + quoted(err);
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(out), read(err)};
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
    for (const std::string &args :
         {"<" + quoted(path), "- <" + quoted(path), quoted(path), "-- " + quoted(path)}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, expected(input)) << args;
        EXPECT_EQ(r.err, "") << args;
    }
}

TEST_F(Cli, EmptyInputGivesTheEmptyBlock)
{
    const Result r = run("</dev/null");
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
    const Result r = run("<" + quoted(file("big", input)));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected(input));
}

TEST_F(Cli, HelpAndVersion)
{
    const Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: text2durvanik-cli [FILE]\n", 0), 0U) << help.out;

    const Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "text2durvanik-cli 1.0\n");
}

TEST_F(Cli, FailuresGiveOneLineAndANonZeroExit)
{
    const struct
    {
        std::string args;
        std::string message;
    } cases[] = {
        {"--frobnicate", "text2durvanik-cli: unknown option '--frobnicate' (see --help)\n"},
        {"a b", "text2durvanik-cli: only one FILE may be given (see --help)\n"},
        {quoted(m_dir / "missing"), "text2durvanik-cli: cannot open '" +
                                        (m_dir / "missing").string() +
                                        "': No such file or directory\n"},
        {quoted(m_dir),
         "text2durvanik-cli: cannot read '" + m_dir.string() + "': Is a directory\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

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
    };
    for (const auto &c : cases) {
        // The name reaches the filter through the environment, untouched by the shell.
        ASSERT_EQ(setenv("DURVANIK_TEST_NAME", (m_dir / c.name).c_str(), 1), 0);
        const Result r = run("\"$DURVANIK_TEST_NAME\"");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "text2durvanik-cli: cannot open '" + m_dir.string() + "/" + c.shown +
                             ": No such file or directory\n");
    }
    unsetenv("DURVANIK_TEST_NAME");
}

#ifndef DURVANIK_SANITIZE // the sanitizers' run-time cannot start in a small address space
TEST_F(Cli, RunningOutOfMemoryIsReportedNotAborted)
{
    const fs::path input = file("in", std::string(1000, 'x'));
    const fs::path out = m_dir / "stdout";
    const fs::path err = m_dir / "stderr";
    bool reported = false;
    bool converted = false;
    // From too little to start the program, through too little for its buffers, to enough.
    for (int kib = 3000; kib <= 16000; kib += 250) {
        const std::string command = "(ulimit -v " + std::to_string(kib) + "; exec " +
                                    quoted(DURVANIK_CLI_PATH) + " <" + quoted(input) + " >" +
                                    quoted(out) + " 2>" + quoted(err) + ")";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << kib << " KiB";
        const int status = WEXITSTATUS(raw);
        const std::string message = read(err);
        if (status == 127 &&
            message.find("error while loading shared libraries") != std::string::npos) {
            continue; // the dynamic loader gave up before the program ran
        }
        if (status == 1) {
            EXPECT_EQ(message, "text2durvanik-cli: not enough memory\n") << kib << " KiB";
            reported = true;
        } else {
            ASSERT_EQ(status, 0) << kib << " KiB: " << message;
            EXPECT_EQ(read(out), expected(std::string(1000, 'x'))) << kib << " KiB";
            converted = true;
        }
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(converted);
}
#endif

} // namespace
