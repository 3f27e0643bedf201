#include "MainF.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/view/FormRules.h"
#include "FormPlatform.h"
#include "InputCodes.h"
#include "SourceView.h"
#include "TApplication.h"

#include "ui_MainF.h"

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    namespace rules = durvanik::form;
    formplatform::applyFontAndScale(
        *this, formplatform::designFont(
                   *this, QString::fromLatin1(rules::kDesignFontFamily.data(),
                                              qsizetype(rules::kDesignFontFamily.size()))));
    // What assistive technology announces for the boxes; nothing of it is shown.
    ui->InputMemo->setAccessibleName(tr("Input text"));
    ui->OutputMemo->setAccessibleName(tr("Generated source"));
    formplatform::styleMemo(*ui->InputMemo, false);
    formplatform::styleMemo(*ui->OutputMemo, true);

    m_input = new InputMirror(ui->InputMemo->document());
    connect(ui->ConvertButton, &QPushButton::clicked, this,
            TApplication::guarded(this, &TMainForm::ConvertButtonClick));
}

TMainForm::~TMainForm() = default;

void TMainForm::ConvertButtonClick()
{
    ui->OutputMemo->clear();
    const InputCodes input = inputCodes(m_input->text());
    // The view takes the result's buffer as it is: no copy, no widget call per line.
    ui->OutputMemo->setSource(durvanik::ConvertText(input.codes()));
}
