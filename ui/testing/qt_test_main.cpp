// Runs the GoogleTest cases inside one QApplication; without a display it uses the offscreen
// platform. Text is drawn in the one font file the tests bring, whatever fonts the machine has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(QV_TEST_FONT));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        std::fprintf(stderr, "cannot load the test font %s\n", QV_TEST_FONT);
        return 2;
    }
    QFont font = QApplication::font();
    font.setFamilies(families);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}
