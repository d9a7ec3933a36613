// Writes the program's icon as PNG files of the usual sizes, for the desktop entry.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include "ui/draw/art.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) return 1;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        if (!qv::ProgramIconPixmap(size).save(out.filePath(QStringLiteral("qv30-%1.png").arg(size)))) return 1;
    return 0;
}
