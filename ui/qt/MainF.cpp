#include "MainF.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringEncoder>
#include <QTextDocument>

#include "durvanik/Conversion.h"
#include "durvanik/view/FormRules.h"
#include "FormPlatform.h"
#include "SourceView.h"
#include "TApplication.h"

#include "ui_MainF.h"

namespace {

// The input box holds Unicode; the conversion takes the text as the system's 8-bit encoding
// stores it (as toLocal8Bit() gives it), with every hard line break as CR LF. The document's
// raw text is read rather than toPlainText(), which would turn no-break spaces into plain
// spaces; its block and line separators become CR LF. One pass encodes into one buffer.
QByteArray inputCodes(const QPlainTextEdit &memo)
{
    const QString text = memo.document()->toRawText();
    // Stateless: a lone surrogate at the end of a piece is encoded there, as toLocal8Bit()
    // encodes it, instead of waiting for a partner that never comes.
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray codes(encoder.requiredSpace(text.size()) + 2 * text.size(), Qt::Uninitialized);
    char *out = codes.data();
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
    codes.truncate(out - codes.constData());
    return codes;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    namespace rules = durvanik::form;
    formplatform::applyFontAndScale(
        *this,
        formplatform::designFont(*this,
                                 QString::fromLatin1(rules::kDesignFontFamily.data(),
                                                     qsizetype(rules::kDesignFontFamily.size())),
                                 rules::kDesignFontHeight));
    // What assistive technology announces for the boxes; nothing of it is shown.
    ui->InputMemo->setAccessibleName(tr("Input text"));
    ui->OutputMemo->setAccessibleName(tr("Generated source"));
    formplatform::styleMemo(*ui->InputMemo, false);
    formplatform::styleMemo(*ui->OutputMemo, true);

    connect(ui->ConvertButton, &QPushButton::clicked, this,
            TApplication::guarded(this, &TMainForm::ConvertButtonClick));
}

TMainForm::~TMainForm() = default;

void TMainForm::ConvertButtonClick()
{
    ui->OutputMemo->clear();
    const QByteArray codes = inputCodes(*ui->InputMemo);
    // The view takes the result's buffer as it is: no copy, no widget call per line.
    ui->OutputMemo->setSource(
        durvanik::ConvertText(durvanik::asCodes({codes.constData(), size_t(codes.size())})));
}
