// The Convert command from the press to the output shown, first in a new window and later,
// beside the plain way a program would do it (the box's text as UTF-8, ConvertText, one paint)
// and ConvertText alone on the same input (the work no window can avoid); the window's growth
// on Convert; copying the whole output; a paste into the input box beside Qt's plain box; and
// the plain-text box the output view replaced.

#include <memory>

#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include "BenchText.h"
#include "durvanik/Conversion.h"
#include "InputCodes.h"
#include "MainF.h"
#include "QtSourceView.h"
#include "TApplication.h"

namespace {

constexpr std::int64_t kKiB = 1024;
constexpr std::int64_t kMiB = 1024 * kKiB;

struct Window
{
    std::unique_ptr<TMainForm> form = std::make_unique<TMainForm>();
    QPlainTextEdit *input = form->findChild<QPlainTextEdit *>(QStringLiteral("InputMemo"));
    QPushButton *button = form->findChild<QPushButton *>(QStringLiteral("ConvertButton"));
    QtSourceView *output = form->findChild<QtSourceView *>(QStringLiteral("OutputMemo"));

    explicit Window(std::int64_t inputSize)
    {
        // Pasted, as a user brings a large text in.
        QApplication::clipboard()->setText(
            QString::fromUtf8(durvanik::bench::mixedText(std::size_t(inputSize))));
        input->paste();
        QApplication::clipboard()->clear();
        form->show();
        shown(output);
    }

    // Lays out and paints what the box now holds, as the next screen update would.
    static void shown(QWidget *box)
    {
        box->repaint();
        QApplication::processEvents();
    }

    QByteArray codes() const
    {
        const durvanik::Codes read = inputCodes(input->document()->toRawText());
        return {reinterpret_cast<const char *>(read.data()), qsizetype(read.size())};
    }
};

durvanik::SourceText convert(const QByteArray &codes)
{
    return durvanik::ConvertText(durvanik::asCodes({codes.constData(), std::size_t(codes.size())}));
}

// Resident memory now and its peak since the last reset, in bytes (Linux).
std::int64_t statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').front().toLongLong() *
                   1024;
        }
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

void BM_ConvertCommand(benchmark::State &state)
{
    Window window(state.range(0));
    // Memory added by showing the first output, against the output's own size.
    const std::int64_t before = statusField("VmRSS:");
    resetPeakMemory();
    window.button->click();
    Window::shown(window.output);
    const std::int64_t added = statusField("VmHWM:") - before;
    state.counters["output_MiB"] = double(window.output->source().size()) / double(kMiB);
    state.counters["added_peak_MiB"] = double(added) / double(kMiB);
    state.counters["added_per_input_byte"] = double(added) / double(state.range(0));

    for (auto _ : state) {
        window.button->click();
        Window::shown(window.output);
    }
}

// The plain way to convert the input box's text: its plain text as UTF-8, converted, shown.
void plainPress(Window &window)
{
    window.output->clear();
    const QByteArray text = window.input->toPlainText().toUtf8();
    window.output->setSource(convert(text));
    Window::shown(window.output);
}

void BM_Floor_PlainPress(benchmark::State &state)
{
    Window window(state.range(0));
    plainPress(window);
    for (auto _ : state) {
        plainPress(window);
    }
}

// The first press in a window just opened, the program's and the plain way.
void firstPress(benchmark::State &state, bool programs)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(state.range(0));
        state.ResumeTiming();
        if (programs) {
            window->button->click();
            Window::shown(window->output);
        } else {
            plainPress(*window);
        }
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

void BM_FirstConvertCommand(benchmark::State &state)
{
    firstPress(state, true);
}

void BM_Floor_FirstPlainPress(benchmark::State &state)
{
    firstPress(state, false);
}

// A paste of the text into an empty input box: the window's own, or Qt's plain box with the
// same size, font and wrapping. The difference is what the program adds to Qt's paste (the
// check that memory can be had, the switch to breaking anywhere for a long word).
void pasteInto(benchmark::State &state, bool programsBox)
{
    Window window(kKiB);
    QPlainTextEdit plain;
    plain.setFont(window.input->font());
    plain.setWordWrapMode(window.input->wordWrapMode());
    plain.setLineWrapMode(window.input->lineWrapMode());
    plain.setVerticalScrollBarPolicy(window.input->verticalScrollBarPolicy());
    plain.resize(window.input->size());
    plain.show();
    QPlainTextEdit *box = programsBox ? window.input : &plain;
    QApplication::clipboard()->setText(
        QString::fromUtf8(durvanik::bench::mixedText(std::size_t(state.range(0)))));
    // A first paste, not timed, gives either box memory it has touched for the timed ones,
    // whichever box ran first.
    box->paste();
    for (auto _ : state) {
        state.PauseTiming();
        box->clear();
        Window::shown(box);
        state.ResumeTiming();
        box->paste();
        Window::shown(box);
    }
    QApplication::clipboard()->clear();
}

void BM_PasteIntoInput(benchmark::State &state)
{
    pasteInto(state, true);
}

void BM_Floor_PasteIntoPlainBox(benchmark::State &state)
{
    pasteInto(state, false);
}

void BM_Floor_ConvertTextAlone(benchmark::State &state)
{
    const QByteArray codes = Window(state.range(0)).codes();
    for (auto _ : state) {
        const auto source = convert(codes);
        benchmark::DoNotOptimize(source.lineCount());
    }
}

void BM_CopyWholeOutput(benchmark::State &state)
{
    Window window(state.range(0));
    window.button->click();
    for (auto _ : state) {
        window.output->core().selectAll();
        window.output->core().copy();
    }
}

// The output box before the view: a plain-text box given the same finished text.
void BM_OldPlainTextBox(benchmark::State &state)
{
    Window window(state.range(0));
    const auto source = convert(window.codes());
    const QString text = QString::fromStdString(source.text());
    QPlainTextEdit box(window.form.get());
    box.setGeometry(window.output->geometry());
    box.show();
    for (auto _ : state) {
        box.setPlainText(text);
        Window::shown(&box);
    }
}

#define DURVANIK_SIZES                                                                             \
    ->Arg(kKiB)->Arg(kMiB)->Arg(16 * kMiB)->Unit(benchmark::kMillisecond)->UseRealTime()
// First, and once for each size: its press is the first the program makes at that size, in
// memory it has not touched before.
// The two first presses alternate, three times each; the fastest counts.
BENCHMARK(BM_FirstConvertCommand) DURVANIK_SIZES->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Floor_FirstPlainPress) DURVANIK_SIZES->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ConvertCommand) DURVANIK_SIZES;
BENCHMARK(BM_Floor_PlainPress) DURVANIK_SIZES;
BENCHMARK(BM_Floor_ConvertTextAlone) DURVANIK_SIZES;
BENCHMARK(BM_CopyWholeOutput) DURVANIK_SIZES;
// A 16 MiB paste takes seconds: one, in each of three repetitions; four of 1 MiB in each of
// five, whose times vary more. The fastest repetition counts.
#define DURVANIK_PASTE(name)                                                                       \
    BENCHMARK(name)                                                                                \
        ->Arg(kMiB)                                                                                \
        ->Iterations(4)                                                                            \
        ->Repetitions(5)                                                                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime();                                                                           \
    BENCHMARK(name)                                                                                \
        ->Arg(16 * kMiB)                                                                           \
        ->Iterations(1)                                                                            \
        ->Repetitions(3)                                                                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()
DURVANIK_PASTE(BM_PasteIntoInput);
DURVANIK_PASTE(BM_Floor_PasteIntoPlainBox);
BENCHMARK(BM_OldPlainTextBox)->Arg(kMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    durvanik::bench::RatioReporter reporter;
    for (const char *size : {"1024", "1048576", "16777216"}) {
        const std::string s = size;
        const std::string floor = "BM_Floor_ConvertTextAlone/" + s + "/real_time";
        reporter.compare("press to shown / the plain way, " + s + " input bytes",
                         "BM_ConvertCommand/" + s + "/real_time",
                         "BM_Floor_PlainPress/" + s + "/real_time");
        reporter.compare("first press / the plain way's first, " + s + " input bytes",
                         "BM_FirstConvertCommand/" + s + "/real_time",
                         "BM_Floor_FirstPlainPress/" + s + "/real_time");
        reporter.compare("press to shown / ConvertText alone, " + s + " input bytes",
                         "BM_ConvertCommand/" + s + "/real_time", floor);
        reporter.compare("first press in a new window / a later press, " + s + " input bytes",
                         "BM_FirstConvertCommand/" + s + "/real_time",
                         "BM_ConvertCommand/" + s + "/real_time");
        reporter.compare("copy of the whole output / ConvertText alone, " + s + " input bytes",
                         "BM_CopyWholeOutput/" + s + "/real_time", floor);
    }
    for (const char *size : {"1048576", "16777216"}) {
        const std::string s = size;
        reporter.compare("paste into the input box / into Qt's plain box, " + s + " input bytes",
                         "BM_PasteIntoInput/" + s + "/real_time",
                         "BM_Floor_PasteIntoPlainBox/" + s + "/real_time");
    }
    reporter.compare("old plain-text box / press to shown, 1048576 input bytes",
                     "BM_OldPlainTextBox/1048576/real_time", "BM_ConvertCommand/1048576/real_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
