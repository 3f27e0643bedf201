// ConvertText against one copy of its input, and the whole text written out (as a paste into
// another program does) and the filter as a whole process against the memory bandwidth floor
// of writing the same number of bytes. ConvertText's counter tells the memory a result holds
// per input byte, as the allocator counts it.

#include "BenchText.h"

#include "durvanik/Conversion.h"

// The filter is timed as a whole process where POSIX can start one.
#if __has_include(<spawn.h>)
#define DURVANIK_BENCH_FILTER_PROCESS 1
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Bytes the allocator has handed out and not had back.
std::size_t bytesInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

void BM_ConvertText(benchmark::State &state)
{
    const std::string &text = input(state.range(0));
    for (auto _ : state) {
        const auto source = durvanik::ConvertText(asCodes(text));
        benchmark::DoNotOptimize(source.lineCount());
    }
    const std::size_t before = bytesInUse();
    const auto held = durvanik::ConvertText(asCodes(text));
    state.counters["held_per_input_byte"] = double(bytesInUse() - before) / double(text.size());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// One copy of the input into fresh memory, as ConvertText makes it.
void BM_Floor_CopyInput(benchmark::State &state)
{
    const std::string &text = input(state.range(0));
    for (auto _ : state) {
        const std::unique_ptr<char[]> copy(new char[text.size()]);
        std::memcpy(copy.get(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::size_t outputSize(std::int64_t inputSize)
{
    return durvanik::ConvertText(asCodes(input(inputSize))).size();
}

// The whole text generated into memory that is already mapped and touched.
void BM_WriteWholeText(benchmark::State &state)
{
    const auto source = durvanik::ConvertText(asCodes(input(state.range(0))));
    std::vector<char> out(source.size());
    for (auto _ : state) {
        source.write(0, source.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setOutputBytes(state, source.size());
}

// Memory bandwidth: writing the output's bytes into memory that is already mapped and touched.
void BM_Floor_WriteMapped(benchmark::State &state)
{
    const std::size_t size = outputSize(state.range(0));
    std::vector<char> buffer(size);
    for (auto _ : state) {
        std::memset(buffer.data(), 'x', size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    setOutputBytes(state, size);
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
    setOutputBytes(state, durvanik::ConvertText(asCodes(text)).size());
}
#endif

#define DURVANIK_SIZES                                                                             \
    ->Arg(kMiB)->Arg(16 * kMiB)->Arg(64 * kMiB)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_ConvertText) DURVANIK_SIZES->MinTime(1);
BENCHMARK(BM_Floor_CopyInput) DURVANIK_SIZES->MinTime(1);
BENCHMARK(BM_WriteWholeText) DURVANIK_SIZES->MinTime(1);
BENCHMARK(BM_Floor_WriteMapped) DURVANIK_SIZES->MinTime(1);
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
        const auto run = [&s](const char *name) {
            return std::string(name) + "/" + s + "/real_time";
        };
        reporter.compare("ConvertText / one copy of the input, " + s + " input bytes",
                         run("BM_ConvertText"), run("BM_Floor_CopyInput"));
        reporter.compare("whole text written out / bandwidth floor, " + s + " input bytes",
                         run("BM_WriteWholeText"), run("BM_Floor_WriteMapped"));
    }
#ifdef DURVANIK_BENCH_FILTER_PROCESS
    reporter.compare("filter process to /dev/null / bandwidth floor, 67108864 input bytes",
                     "BM_FilterProcess/67108864/real_time",
                     "BM_Floor_WriteMapped/67108864/real_time");
#endif
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
