#include "SourceMimeData.h"

#include <algorithm>
#include <new>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

} // namespace

SourceMimeData::SourceMimeData(std::shared_ptr<const durvanik::SourceText> source,
                               std::size_t start, std::size_t end)
    : m_source(std::move(source)), m_start(std::min(start, m_source->text().size())),
      m_end(std::clamp(end, m_start, m_source->text().size()))
{}

QStringList SourceMimeData::formats() const
{
    return {kPlainText, kUtf8Text};
}

bool SourceMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == kPlainText || mimeType == kUtf8Text;
}

std::string_view SourceMimeData::selected() const
{
    return m_source->text().substr(m_start, m_end - m_start);
}

QVariant SourceMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType)) {
        return {};
    }
    const std::string_view text = selected();
    if (type.id() == QMetaType::QString) {
        // Asked for within this program (QClipboard::text()): that needs Qt's own string.
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    // For other programs: bytes of their own. Qt may go on sending them long after this object
    // is gone (a large text goes to an X11 reader in pieces, at the reader's pace, and Qt keeps
    // only the bytes), while the view's buffer is reused by a later conversion; bytes that
    // pointed into it would change, or vanish, in the middle of the transfer.
    try {
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::bad_alloc &) {
        return {}; // the paste gets nothing rather than the program ending in Qt's code
    }
}
