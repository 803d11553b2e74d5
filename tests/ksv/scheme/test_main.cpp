#include <QFont>
#include <QGuiApplication>

#include <gtest/gtest.h>

// Drawing needs an application object; runs without a display use the offscreen
// platform. Texts are measured in DejaVu Sans so the figures do not depend on the
// machine's default font.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
