#include "SourceMimeData.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(Q_OS_LINUX)
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
// Gives the system's advice for the whole pages of [data, data + size).
void advise(char *data, std::size_t size, int advice)
{
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + std::uintptr_t(size)) / page * page;
    if (end > first) {
        madvise(reinterpret_cast<void *>(first), end - first, advice);
    }
}
#endif

// Asks for [data, data + size), memory just allocated for a large text, in huge pages, which
// the system maps, clears and hands on hundreds of times fewer at a time: the whole output of
// a 16 MiB input (232 MB) was generated and handed on in 70 ms against 280 ms in small pages.
// Where none are free, or the system has none, the pages are small.
void askForHugePages(char *data, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    advise(data, size, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Maps the pages of [data, data + size), memory just allocated, in one call: faulted in one
// page at a time as the text came, they took most of the time a large copy is generated in.
// Then the system writes them once itself (zeros read from /dev/zero): the text is read by the
// system, not by this program, when Qt hands it to the X server or to a Wayland pipe, and on a
// virtual machine that maps a program's pages for the system apart from the program (as the
// one this was measured on does), the system's first read of a small page only the program had
// written cost ten times a later read: 350 ms for those 232 MB, against 100 ms for writing the
// zeros first. Where the system cannot, the pages come as they are written.
void mapPages(char *data, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    advise(data, size, MADV_POPULATE_WRITE);
    static const int zeros = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    while (zeros >= 0 && size > 0) {
        const ssize_t got = read(zeros, data, size);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        data += got;
        size -= std::size_t(got);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Writes the source's text from start to end into out, fresh memory, its pages mapped first;
// a large text in up to four parts at once, since the system maps and clears fresh pages on
// several cores as fast as on one: the whole output of 16 MiB (232 MB) took 62 ms in four
// parts, 163 ms in one, in small pages. A part that gets no thread is written here.
void writeIntoFreshMemory(const durvanik::SourceText &source, std::size_t start, std::size_t end,
                          char *out)
{
    constexpr std::size_t kLeastPart = 16 * 1024 * 1024;
    static const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t parts =
        std::clamp<std::size_t>((end - start) / kLeastPart, 1, std::min<std::size_t>(4, cores));
    const std::size_t step = (end - start) / parts;
    askForHugePages(out, end - start);
    const auto writePart = [&](std::size_t part) {
        const std::size_t from = step * part;
        const std::size_t to = part + 1 == parts ? end - start : from + step;
        mapPages(out + from, to - from);
        source.write(start + from, start + to, out + from);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(writePart, part);
        } catch (const std::system_error &) {
            writePart(part);
        }
    }
    writePart(0);
    for (std::thread &helper : helpers) {
        helper.join();
    }
}

} // namespace

SourceMimeData::SourceMimeData(std::shared_ptr<const durvanik::SourceText> source,
                               std::size_t start, std::size_t end)
    : m_source(std::move(source)), m_start(std::min(start, m_source->size())),
      m_end(std::clamp(end, m_start, m_source->size()))
{}

QStringList SourceMimeData::formats() const
{
    return {kPlainText, kUtf8Text};
}

bool SourceMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == kPlainText || mimeType == kUtf8Text;
}

QVariant SourceMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType)) {
        return {};
    }
    // Generated anew for every request: Qt may go on sending the bytes to an X11 reader in
    // pieces, at the reader's pace, long after this object is gone, and keeps only them.
    try {
        QByteArray text(qsizetype(m_end - m_start), Qt::Uninitialized);
        writeIntoFreshMemory(*m_source, m_start, m_end, text.data());
        if (type.id() == QMetaType::QString) {
            // Asked for within this program (QClipboard::text()): that needs Qt's own string.
            return QString::fromLatin1(text);
        }
        return text;
    } catch (const std::bad_alloc &) {
        return {}; // the paste gets nothing rather than the program ending in Qt's code
    }
}
