// saver_host_window: a plain window standing for another program's window (a
// preview pane, XScreenSaver's window) in the screensaver's end-to-end tests.
// It opens a dark grey 320 × 240 window at the top-left of the screen, prints
// its X window id on standard output, destroys the window when it reads the
// line "destroy", takes the size W × H on "resize W H", and ends when its
// input closes.
#include <cstdio>
#include <memory>

#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("saver host"));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(60, 60, 60));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(0, 0, 320, 240);
    window->show();
    std::printf("%llu\n", static_cast<unsigned long long>(window->winId()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        const QByteArray command(line);
        if (command.startsWith("destroy")) window.reset();
        const QList<QByteArray> words = command.simplified().split(' ');
        if (window && words.size() == 3 && words[0] == "resize")
            window->resize(words[1].toInt(), words[2].toInt());
    });
    return QApplication::exec();
}
