// The Qt floor of a paste from the window: a Qt program that puts a file's bytes on the
// clipboard as UTF-8 text, already in memory, and hands them over as Qt does whenever another
// program asks, until it is ended. What a reader takes longer to get from the window than from
// this program is the window's own; what this program takes longer than xclip is Qt's.
// Usage: qt_clipboard_owner FILE

#include <cstdio>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt_clipboard_owner FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qt_clipboard_owner: cannot read %s\n", argv[1]);
        return 1;
    }
    auto *data = new QMimeData;
    const QByteArray bytes = file.readAll();
    data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    data->setData(QStringLiteral("text/plain"), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    return QGuiApplication::exec();
}
