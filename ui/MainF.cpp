#include "MainF.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "SourceView.h"

#include "FormPlatform.h"
#include "TApplication.h"
#include "durvanik/Conversion.h"

#include "ui_MainF.h"

namespace {

// The input box holds Unicode; the conversion takes the text as the system's 8-bit encoding
// stores it, with every hard line break as CR LF. The document's raw text is read rather than
// toPlainText(), which would turn no-break spaces into plain spaces.
QByteArray inputCodes(const QPlainTextEdit &memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text.toLocal8Bit();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    formplatform::applyFontAndScale(
        *this, formplatform::designFont(*this, QStringLiteral("MS Sans Serif"), 11));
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
