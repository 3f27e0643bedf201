#pragma once

// What the output view puts on the clipboard: the selected part of the generated source, kept
// as a share of the view's own result, which stays alive for as long as the clipboard holds
// this object, whatever the view shows meanwhile. Copying costs nothing; the text is generated
// only when a program pastes it, into bytes that the transfer owns.

#include <cstddef>
#include <memory>

#include <QMimeData>

#include "durvanik/Conversion.h"

class SourceMimeData final : public QMimeData
{
    Q_OBJECT

public:
    SourceMimeData(std::shared_ptr<const durvanik::SourceText> source, std::size_t start,
                   std::size_t end);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::shared_ptr<const durvanik::SourceText> m_source;
    std::size_t m_start;
    std::size_t m_end;
};
