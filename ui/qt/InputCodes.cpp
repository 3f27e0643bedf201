#include "InputCodes.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringEncoder>
#include <QTextDocument>

// The input box holds Unicode; the conversion takes the text as the system's 8-bit encoding
// stores it (as toLocal8Bit() gives it), with every hard line break as CR LF. The document's
// raw text is read rather than toPlainText(), which would turn no-break spaces into plain
// spaces; its block and line separators become CR LF. One pass encodes into one buffer.
InputCodes inputCodes(const QPlainTextEdit &memo)
{
    const QString text = memo.document()->toRawText();
    // Stateless: a lone surrogate at the end of a piece is encoded there, as toLocal8Bit()
    // encodes it, instead of waiting for a partner that never comes.
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    InputCodes codes{
        durvanik::ResultBuffer(std::size_t(encoder.requiredSpace(text.size()) + 2 * text.size())),
        0};
    char *const begin = codes.buffer.data();
    char *out = begin;
    const QStringView all(text);
    qsizetype from = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i] == QChar::ParagraphSeparator || all[i] == QChar::LineSeparator) {
            out = encoder.appendToBuffer(out, all.sliced(from, i - from));
            *out++ = '\r';
            *out++ = '\n';
            from = i + 1;
        }
    }
    out = encoder.appendToBuffer(out, all.sliced(from));
    codes.size = std::size_t(out - begin);
    return codes;
}
