// ConvertText against the plain one-string-per-line algorithm and against the floor of
// allocating and writing the same number of bytes; and the filter as a whole process.

#include "BenchText.h"

#include "durvanik/Conversion.h"
#include "durvanik/ResultBuffer.h"

// The filter is timed as a whole process where POSIX can start one.
#if __has_include(<spawn.h>)
#define DURVANIK_BENCH_FILTER_PROCESS 1
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef DURVANIK_BENCH_FILTER_PROCESS
extern char **environ;
#endif

namespace {

using durvanik::asCodes;

constexpr std::int64_t kMiB = 1024 * 1024;

const std::string &input(std::int64_t size)
{
    static std::map<std::int64_t, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) {
        it = cache.emplace(size, durvanik::bench::mixedText(static_cast<std::size_t>(size))).first;
    }
    return it->second;
}

void setOutputBytes(benchmark::State &state, std::size_t bytes)
{
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_ConvertText(benchmark::State &state)
{
    const std::string &text = input(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto source = durvanik::ConvertText(asCodes(text));
        bytes = source.text().size();
        benchmark::DoNotOptimize(source.text().data());
    }
    setOutputBytes(state, bytes);
}

// The algorithm exactly as described: a cell state of eight truth values, a list of strings.
std::vector<std::string> literalConvert(std::string_view text)
{
    std::vector<std::string> lines{"{", "0<.", ""};
    durvanik::CellBits state{};
    for (std::size_t p = 0; p < text.size(); ++p) {
        durvanik::CellBits bits{};
        durvanik::ByteToBits(static_cast<std::uint8_t>(text[p]), bits);
        std::string line;
        for (std::size_t c = 0; c < 8; ++c) {
            const char digit = static_cast<char>('1' + c);
            if (p == 0) {
                state[c] = bits[c];
                line += digit;
                line += '<';
                line += bits[c] ? '.' : ',';
            } else if (bits[c] != state[c]) {
                state[c] = bits[c];
                line += digit;
                line += '<';
                line += digit;
            }
        }
        line += "9<.";
        lines.push_back(std::move(line));
    }
    lines.push_back("}");
    return lines;
}

void BM_LiteralAlgorithm(benchmark::State &state)
{
    const std::string &text = input(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto lines = literalConvert(text);
        bytes = 0;
        for (const auto &line : lines) {
            bytes += line.size() + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    setOutputBytes(state, bytes);
}

// The least any conversion must do: get fresh memory for the output and write every byte.
std::size_t outputSize(std::int64_t inputSize)
{
    return durvanik::ConvertText(asCodes(input(inputSize))).text().size();
}

// The floors separate what producing the output costs. Memory bandwidth: writing the output's
// bytes into memory that is already mapped and touched.
void BM_Floor_WriteMapped(benchmark::State &state)
{
    const std::size_t size = outputSize(state.range(0));
    durvanik::ResultBuffer buffer(size);
    std::memset(buffer.data(), 0, size);
    for (auto _ : state) {
        std::memset(buffer.data(), 'x', size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setOutputBytes(state, size);
}

// Fresh memory as a first result gets it: a new block of the result's kind, written once and
// given back to the system (not kept for the next result).
void BM_Floor_FreshResultMemory(benchmark::State &state)
{
    const std::size_t size = outputSize(state.range(0));
    for (auto _ : state) {
        {
            durvanik::ResultBuffer buffer(size);
            std::memset(buffer.data(), 'x', size);
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
        durvanik::ResultBuffer::releaseSpare();
    }
    setOutputBytes(state, size);
}

// Fresh memory in ordinary pages: malloc, copying the finished text in, free.
void BM_Floor_AllocateAndWrite(benchmark::State &state)
{
    const std::string prepared(durvanik::ConvertText(asCodes(input(state.range(0)))).text());
    for (auto _ : state) {
        char *out = static_cast<char *>(std::malloc(prepared.size()));
        std::memcpy(out, prepared.data(), prepared.size());
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        std::free(out);
    }
    setOutputBytes(state, prepared.size());
}

#ifdef DURVANIK_BENCH_FILTER_PROCESS
// The filter converting a file to /dev/null: start-up, reading, streaming and writing.
void BM_FilterProcess(benchmark::State &state)
{
    const std::string &text = input(state.range(0));
    const auto path = std::filesystem::temp_directory_path() / "durvanik-bench-input";
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = DURVANIK_CLI_PATH;
    std::string file = path.string();
    char *argv[] = {program.data(), file.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the filter failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove(path);
    setOutputBytes(state, durvanik::ConvertText(asCodes(text)).text().size());
}
#endif

#define DURVANIK_SIZES                                                                             \
    ->Arg(kMiB)->Arg(16 * kMiB)->Arg(64 * kMiB)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_ConvertText) DURVANIK_SIZES->MinTime(2);
BENCHMARK(BM_LiteralAlgorithm)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_Floor_WriteMapped) DURVANIK_SIZES->MinTime(1);
BENCHMARK(BM_Floor_FreshResultMemory) DURVANIK_SIZES->MinTime(1);
BENCHMARK(BM_Floor_AllocateAndWrite) DURVANIK_SIZES->MinTime(1);
#ifdef DURVANIK_BENCH_FILTER_PROCESS
BENCHMARK(BM_FilterProcess)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
#endif

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    durvanik::bench::RatioReporter reporter;
    for (const char *size : {"1048576", "16777216", "67108864"}) {
        const std::string s = size;
        const std::string convert = "BM_ConvertText/" + s + "/real_time";
        const auto floor = [&s](const char *name) {
            return std::string(name) + "/" + s + "/real_time";
        };
        reporter.compare("ConvertText / bandwidth floor (writing mapped memory), " + s +
                             " input bytes",
                         convert, floor("BM_Floor_WriteMapped"));
        reporter.compare("ConvertText / fresh result memory written once, " + s + " input bytes",
                         convert, floor("BM_Floor_FreshResultMemory"));
        reporter.compare("fresh result memory / bandwidth floor, " + s + " input bytes",
                         floor("BM_Floor_FreshResultMemory"), floor("BM_Floor_WriteMapped"));
        reporter.compare("malloc + copy in 4 KiB pages / bandwidth floor, " + s + " input bytes",
                         floor("BM_Floor_AllocateAndWrite"), floor("BM_Floor_WriteMapped"));
    }
    reporter.compare("literal algorithm / ConvertText, 67108864 input bytes",
                     "BM_LiteralAlgorithm/67108864/real_time", "BM_ConvertText/67108864/real_time");
#ifdef DURVANIK_BENCH_FILTER_PROCESS
    reporter.compare("filter process to /dev/null / ConvertText, 67108864 input bytes",
                     "BM_FilterProcess/67108864/real_time", "BM_ConvertText/67108864/real_time");
#endif
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
