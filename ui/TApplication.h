#pragma once

// The application object: guards the dispatch of every event, so that a failure escaping an
// event handler is shown to the user and the program goes on, and gives push buttons the
// classic access-key rule for a focused button.

#include <QApplication>
#include <QString>

class TApplication final : public QApplication
{
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The text shown for a failure: its message, with a full stop appended when the message
    // is not empty and its last character sorts after ".".
    static QString failureText(const QString &message);

private:
    void reportFailure(const QString &message);
};
