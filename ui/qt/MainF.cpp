#include "MainF.h"

#include <chrono>
#include <string_view>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/ResultBuffer.h"
#include "durvanik/view/FormRules.h"
#include "FormPlatform.h"
#include "InputCodes.h"
#include "SourceView.h"
#include "TApplication.h"

#include "ui_MainF.h"

namespace {

// How long the blocks freed by a press are kept for a press that follows.
constexpr std::chrono::milliseconds kSpareKeptFor{2000};

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    namespace rules = durvanik::form;
    const auto latin1 = [](std::string_view text) {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    };
    formplatform::applyFontAndScale(
        *this, formplatform::designFont(*this, latin1(rules::kDesignFontFamily)));
    // What assistive technology announces for the boxes; nothing of it is shown.
    ui->InputMemo->setAccessibleName(latin1(rules::kInputAccessibleName));
    ui->OutputMemo->setAccessibleName(latin1(rules::kOutputAccessibleName));
    formplatform::styleMemo(*ui->InputMemo, false);
    formplatform::styleMemo(*ui->OutputMemo, true);

    m_input = new InputMirror(ui->InputMemo->document());
    m_idleAfterPress.setSingleShot(true);
    m_idleAfterPress.setInterval(kSpareKeptFor);
    connect(&m_idleAfterPress, &QTimer::timeout, this,
            [] { durvanik::ResultBuffer::releaseSpare(); });
    connect(ui->ConvertButton, &QPushButton::clicked, this,
            TApplication::guarded(this, &TMainForm::ConvertButtonClick));
}

TMainForm::~TMainForm() = default;

void TMainForm::ConvertButtonClick()
{
    m_idleAfterPress.start();
    ui->OutputMemo->clear();
    const InputCodes input = inputCodes(m_input->text());
    // The view takes the result's buffer as it is: no copy, no widget call per line.
    ui->OutputMemo->setSource(durvanik::ConvertText(input.codes()));
}
