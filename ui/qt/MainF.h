#pragma once

#include <QWidget>

class InputMemoEdit;
class QPushButton;
class QtSourceView;

// The program's one window: a text box for plain text, a button that converts it, and a
// read-only box that shows the generated DuRvAnIk source, built from the window's description.
class TMainForm final : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    void ConvertButtonClick();

private:
    void createControls();

    InputMemoEdit *InputMemo = nullptr;
    QPushButton *ConvertButton = nullptr;
    QtSourceView *OutputMemo = nullptr;
};
