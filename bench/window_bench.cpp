// The Convert command from the press to the output shown, with the input box's text kept as it
// is edited and read anew from the box, and copying the whole output and generating it for a
// paste and handing it to the system, beside ConvertText alone on the same input (the work no
// window can avoid), beside handing on the output from memory that already holds it, and
// beside the plain-text box the output view replaced.

#include <memory>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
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
        const std::vector<std::uint8_t> read = inputCodes(input->document()->toRawText());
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

// The first press in a window just opened, after a user's move from the pasted text to the
// button, in which the window readies the press.
void BM_FirstConvertCommand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>(state.range(0));
        const QDeadlineTimer move(300);
        while (!move.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        state.ResumeTiming();
        window->button->click();
        Window::shown(window->output);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// A paste of the text into an empty input box: the window's own, or Qt's plain box with the
// same size, font and wrapping. The difference is what the program adds to Qt's paste (the
// check that memory can be had, the copy of the text it keeps for the press).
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

// The same press with the box's text read anew from its document instead of kept.
void BM_ConvertCommandReadingAnew(benchmark::State &state)
{
    Window window(state.range(0));
    for (auto _ : state) {
        window.output->clear();
        window.output->setSource(
            durvanik::ConvertText(inputCodes(window.input->document()->toRawText())));
        Window::shown(window.output);
    }
}

void BM_Floor_ConvertTextAlone(benchmark::State &state)
{
    const QByteArray codes = Window(state.range(0)).codes();
    for (auto _ : state) {
        const auto source = convert(codes);
        benchmark::DoNotOptimize(source.lineCount());
    }
}

// What the press does before converting: encoding the input box's text, which the window
// keeps as it is edited.
void BM_EncodeInput(benchmark::State &state)
{
    Window window(state.range(0));
    InputMirror kept(window.input->document());
    for (auto _ : state) {
        const std::vector<std::uint8_t> codes = kept.codes();
        benchmark::DoNotOptimize(codes.data());
    }
}

// Reading the box's text anew from its document.
void BM_ReadInputAnew(benchmark::State &state)
{
    Window window(state.range(0));
    for (auto _ : state) {
        const QString text = window.input->document()->toRawText();
        benchmark::DoNotOptimize(text.constData());
    }
}

// What keeping the text costs an edit: typing a letter in the middle of a shown input box
// and taking it back (two edits an iteration), with the box's text kept and, as the floor,
// without.
void typeAndEraseALetter(benchmark::State &state, bool kept)
{
    QPlainTextEdit box;
    box.setPlainText(QString::fromUtf8(durvanik::bench::mixedText(std::size_t(state.range(0)))));
    box.resize(400, 300);
    box.show();
    std::optional<InputMirror> mirror;
    if (kept) {
        mirror.emplace(box.document());
    }
    QTextCursor cursor(box.document());
    cursor.setPosition(box.document()->characterCount() / 2);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
    }
}

void BM_TypeAndEraseALetter(benchmark::State &state)
{
    typeAndEraseALetter(state, true);
}

void BM_Floor_TypeAndEraseALetterUnkept(benchmark::State &state)
{
    typeAndEraseALetter(state, false);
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

// The system reading bytes, as it reads the copied output when Qt hands it to the X server or
// to a Wayland pipe: written into an in-memory file, over the same place every time.
class SystemReader
{
public:
    SystemReader() : m_file(memfd_create("handed-on", MFD_CLOEXEC)) {}
    ~SystemReader() { close(m_file); }
    SystemReader(const SystemReader &) = delete;
    SystemReader &operator=(const SystemReader &) = delete;

    bool read(const char *data, std::size_t size) const
    {
        off_t at = 0;
        while (size > 0) {
            const ssize_t taken = pwrite(m_file, data, size, at);
            if (taken <= 0) {
                return false;
            }
            data += taken;
            size -= std::size_t(taken);
            at += taken;
        }
        return true;
    }

private:
    int m_file;
};

// What another program's paste of the whole output makes the window do: generate the text
// into bytes for the transfer, which the system then reads. Once before the timing, so that
// the in-memory file has its pages; every paste's text comes in fresh memory all the same.
void BM_CopiedOutputHandedOn(benchmark::State &state)
{
    Window window(state.range(0));
    window.button->click();
    window.output->core().selectAll();
    window.output->core().copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    const SystemReader system;
    const auto paste = [&] {
        const QByteArray text = copied->data(QStringLiteral("text/plain;charset=utf-8"));
        return system.read(text.constData(), std::size_t(text.size()));
    };
    paste();
    for (auto _ : state) {
        if (!paste()) {
            state.SkipWithError("the system did not take the bytes");
            break;
        }
    }
}

// What no copy avoids: the system reading the bytes, from memory that already holds them.
void BM_Floor_ReadyOutputHandedOn(benchmark::State &state)
{
    Window window(state.range(0));
    window.button->click();
    const durvanik::SourceText &source = window.output->source();
    std::vector<char> out(source.size());
    source.write(0, source.size(), out.data());
    const SystemReader system;
    system.read(out.data(), out.size());
    for (auto _ : state) {
        if (!system.read(out.data(), out.size())) {
            state.SkipWithError("the system did not take the bytes");
            break;
        }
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
BENCHMARK(BM_FirstConvertCommand) DURVANIK_SIZES->Iterations(1);
BENCHMARK(BM_ConvertCommand) DURVANIK_SIZES;
BENCHMARK(BM_ConvertCommandReadingAnew) DURVANIK_SIZES;
BENCHMARK(BM_Floor_ConvertTextAlone) DURVANIK_SIZES;
BENCHMARK(BM_EncodeInput) DURVANIK_SIZES;
BENCHMARK(BM_ReadInputAnew) DURVANIK_SIZES;
BENCHMARK(BM_TypeAndEraseALetter) DURVANIK_SIZES;
BENCHMARK(BM_Floor_TypeAndEraseALetterUnkept) DURVANIK_SIZES;
BENCHMARK(BM_CopyWholeOutput) DURVANIK_SIZES;
BENCHMARK(BM_CopiedOutputHandedOn) DURVANIK_SIZES;
BENCHMARK(BM_Floor_ReadyOutputHandedOn) DURVANIK_SIZES;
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
        reporter.compare("press to shown / ConvertText alone, " + s + " input bytes",
                         "BM_ConvertCommand/" + s + "/real_time", floor);
        reporter.compare("first press in a new window / a later press, " + s + " input bytes",
                         "BM_FirstConvertCommand/" + s + "/real_time",
                         "BM_ConvertCommand/" + s + "/real_time");
        reporter.compare("press reading the box anew / press with the text kept, " + s +
                             " input bytes",
                         "BM_ConvertCommandReadingAnew/" + s + "/real_time",
                         "BM_ConvertCommand/" + s + "/real_time");
        reporter.compare("encoding the kept input / ConvertText alone, " + s + " input bytes",
                         "BM_EncodeInput/" + s + "/real_time", floor);
        reporter.compare("reading the input box anew / ConvertText alone, " + s + " input bytes",
                         "BM_ReadInputAnew/" + s + "/real_time", floor);
        reporter.compare("typing and erasing a letter, kept / not kept, " + s + " input bytes",
                         "BM_TypeAndEraseALetter/" + s + "/real_time",
                         "BM_Floor_TypeAndEraseALetterUnkept/" + s + "/real_time");
        reporter.compare("copy of the whole output / ConvertText alone, " + s + " input bytes",
                         "BM_CopyWholeOutput/" + s + "/real_time", floor);
        reporter.compare("the whole output generated for a paste and read by the system / "
                         "read by it from memory holding it, " +
                             s + " input bytes",
                         "BM_CopiedOutputHandedOn/" + s + "/real_time",
                         "BM_Floor_ReadyOutputHandedOn/" + s + "/real_time");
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
