// The Convert command from the press to the output shown, beside the output box's own floor
// (setting the same finished text into it) and beside appending the lines one at a time.

#include "BenchText.h"

#include "MainF.h"
#include "TApplication.h"

#include "durvanik/Conversion.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/resource.h>

#include <memory>

namespace {

constexpr std::int64_t kKiB = 1024;

struct Window
{
    std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
    QPlainTextEdit *input = form->findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
    QPushButton *button = form->findChild<QPushButton *>(QStringLiteral("ConvertButton"));
    QPlainTextEdit *output = form->findChild<QPlainTextEdit *>(QStringLiteral("OutputMemo"));

    explicit Window(std::int64_t inputSize)
    {
        input->setPlainText(QString::fromUtf8(durvanik::bench::mixedText(std::size_t(inputSize))));
        form->show();
        shown();
    }

    // Lays out and paints what the boxes now hold, as the next screen update would.
    void shown() const
    {
        output->repaint();
        QApplication::processEvents();
    }

    QString finishedText() const
    {
        const QByteArray codes = input->toPlainText().toLocal8Bit();
        const auto source = durvanik::ConvertText(
            durvanik::asCodes({codes.constData(), std::size_t(codes.size())}));
        return QString::fromLatin1(source.text().data(), qsizetype(source.text().size()));
    }
};

void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertCommand(benchmark::State &state)
{
    Window window(state.range(0));
    for (auto _ : state) {
        window.button->click();
        window.shown();
    }
    reportPeakMemory(state);
}

void BM_Floor_SetFinishedText(benchmark::State &state)
{
    Window window(state.range(0));
    const QString text = window.finishedText();
    for (auto _ : state) {
        window.output->setPlainText(text);
        window.shown();
    }
}

void BM_AppendLineByLine(benchmark::State &state)
{
    Window window(state.range(0));
    const QStringList lines = window.finishedText().split(QLatin1Char('\n'));
    for (auto _ : state) {
        window.output->clear();
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            window.output->appendPlainText(lines[i]);
        }
        window.shown();
    }
}

BENCHMARK(BM_ConvertCommand)
    ->Arg(kKiB)
    ->Arg(100 * kKiB)
    ->Arg(1024 * kKiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor_SetFinishedText)
    ->Arg(kKiB)
    ->Arg(100 * kKiB)
    ->Arg(1024 * kKiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendLineByLine)
    ->Arg(kKiB)
    ->Arg(100 * kKiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppendLineByLine)
    ->Arg(1024 * kKiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    durvanik::bench::RatioReporter reporter;
    for (const char *size : {"1024", "102400", "1048576"}) {
        const std::string s = size;
        reporter.compare("Convert command / setting the finished text, " + s + " input bytes",
                         "BM_ConvertCommand/" + s + "/real_time",
                         "BM_Floor_SetFinishedText/" + s + "/real_time");
        const std::string append = "BM_AppendLineByLine/" + s +
                                   (s == "1048576" ? "/iterations:1/real_time" : "/real_time");
        reporter.compare("appending line by line / setting the finished text, " + s +
                             " input bytes",
                         append, "BM_Floor_SetFinishedText/" + s + "/real_time");
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
