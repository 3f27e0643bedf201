#include "SourceMimeData.h"

#include <algorithm>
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
    // For other programs: the bytes themselves, the buffer kept alive by this object.
    return QByteArray::fromRawData(text.data(), qsizetype(text.size()));
}
