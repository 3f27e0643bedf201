#include "MainF.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <QPushButton>
#include <QTextDocument>
#include <QString>

#include "durvanik/Conversion.h"
#include "durvanik/form/FormRules.h"
#include "FormPlatform.h"
#include "InputCodes.h"
#include "InputMemoEdit.h"
#include "QtText.h"
#include "QtSourceView.h"
#include "TApplication.h"

namespace rules = durvanik::form;

using qttext::latin1;

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(latin1(rules::kCaption));
    createControls();
    formplatform::applyFontAndScale(
        *this, formplatform::designFont(*this, latin1(rules::kDesignFontFamily)));

    connect(ConvertButton, &QPushButton::clicked, this,
            TApplication::guarded(this, &TMainForm::ConvertButtonClick));
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls()
{
    // Created in the description's order, which Qt takes as the tab order.
    for (const rules::ControlDescription &control : rules::kControls) {
        QWidget *widget = nullptr;
        switch (control.kind) {
        case rules::ControlKind::TextBox:
            InputMemo = new InputMemoEdit(this);
            InputMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            InputMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            InputMemo->setTabChangesFocus(true);
            InputMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            InputMemo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            formplatform::styleMemo(*InputMemo, false);
            widget = InputMemo;
            break;
        case rules::ControlKind::PushButton:
            ConvertButton = new QPushButton(latin1(control.caption), this);
            ConvertButton->setFocusPolicy(Qt::StrongFocus);
            // Enter presses the focused button, and no other control's Enter does.
            ConvertButton->setAutoDefault(true);
            ConvertButton->setDefault(false);
            widget = ConvertButton;
            break;
        case rules::ControlKind::SourceView:
            OutputMemo = new QtSourceView(this);
            formplatform::styleMemo(*OutputMemo, true);
            widget = OutputMemo;
            break;
        }
        widget->setObjectName(latin1(control.name));
        widget->setAccessibleName(latin1(control.accessibleName));
    }
}

void TMainForm::ConvertButtonClick()
{
    // The output shown before goes first, so that its memory is free for this one.
    OutputMemo->clear();
    // The box's text goes once it is encoded, before the result's index is built beside the
    // codes. The result keeps the codes as encoded, and the view the result as it is: no
    // copy, no widget call per line.
    durvanik::Codes codes = inputCodes(InputMemo->document()->toRawText());
    OutputMemo->setSource(durvanik::ConvertText(std::move(codes)));
}
