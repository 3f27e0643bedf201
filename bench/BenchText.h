#pragma once

// Inputs and reporting shared by the benchmarks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace durvanik::bench {

// Deterministic text of the kind users paste: words, punctuation, CR LF line breaks and some
// two-byte UTF-8 letters.
inline std::string mixedText(std::size_t size)
{
    static const char *const words[] = {"the",
                                        "quick",
                                        "brown",
                                        "fox",
                                        "jumps",
                                        "over",
                                        "lazy",
                                        "dog",
                                        "Text",
                                        "to",
                                        "code",
                                        "\xc3\xa4nderung",
                                        "gr\xc3\xb6\xc3\x9f"
                                        "e",
                                        "and",
                                        "42",
                                        "line",
                                        "of",
                                        "input",
                                        "program",
                                        "DuRvAnIk",
                                        "source",
                                        "(x)",
                                        "{y}"};
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> punct(0, 15);
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[pick(rng)];
        switch (punct(rng)) {
        case 0:
            text += ".\r\n";
            break;
        case 1:
            text += ", ";
            break;
        default:
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

// Console output plus, at the end, every benchmark's time as a ratio to a named floor that
// ran in the same process (the fastest repetition of each, with --benchmark_repetitions).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints measured / floor at the end; both are benchmark names without run settings.
    void compare(std::string label, std::string measured, std::string floor)
    {
        m_pairs.push_back({std::move(label), std::move(measured), std::move(floor)});
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                // With repetitions, the fastest: what the code costs when nothing else on
                // the machine gets in the way.
                const double seconds =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
                const auto [it, added] =
                    m_seconds.emplace(plainName(run.benchmark_name()), seconds);
                if (!added && seconds < it->second) {
                    it->second = seconds;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (time of the figure / time of its floor, same run):\n");
        for (const auto &p : m_pairs) {
            const auto m = m_seconds.find(p.measured);
            const auto f = m_seconds.find(p.floor);
            if (m != m_seconds.end() && f != m_seconds.end() && f->second > 0) {
                std::printf("  %-58s %7.2f x  (%.3f ms vs %.3f ms)\n", p.label.c_str(),
                            m->second / f->second, m->second * 1e3, f->second * 1e3);
            }
        }
    }

private:
    // The name without the run settings that Google Benchmark adds to it.
    static std::string plainName(std::string name)
    {
        for (const char *setting : {"/min_time:", "/iterations:", "/repeats:"}) {
            const auto at = name.find(setting);
            if (at != std::string::npos) {
                name.erase(at, name.find('/', at + 1) - at);
            }
        }
        return name;
    }

    struct Pair
    {
        std::string label, measured, floor;
    };
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_seconds;
};

} // namespace durvanik::bench
