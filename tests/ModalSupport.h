#pragma once

// For widget tests that open a modal dialog.

#include <functional>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace durvanik::testing {

// Runs check on the modal dialog that opens next, then closes it with Return.
inline void onNextModal(const std::function<void(QWidget *)> &check)
{
    QTimer::singleShot(0, [check] {
        QWidget *modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        check(modal);
        QTest::keyClick(modal, Qt::Key_Return);
    });
}

} // namespace durvanik::testing
