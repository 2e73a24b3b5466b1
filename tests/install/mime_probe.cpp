// Prints the mime type Qt's database names for each file given, one a line.
#include <cstdio>

#include <QMimeDatabase>
#include <QString>

int main(int argc, char** argv) {
    const QMimeDatabase database;
    for (int i = 1; i < argc; ++i)
        std::printf("%s\n", qPrintable(database.mimeTypeForFile(QString::fromLocal8Bit(argv[i])).name()));
    return 0;
}
