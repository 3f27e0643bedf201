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
        m_source->write(m_start, m_end, text.data());
        if (type.id() == QMetaType::QString) {
            // Asked for within this program (QClipboard::text()): that needs Qt's own string.
            return QString::fromLatin1(text);
        }
        return text;
    } catch (const std::bad_alloc &) {
        return {}; // the paste gets nothing rather than the program ending in Qt's code
    }
}
