// Shared main() of the test programs: a QApplication on the offscreen platform, Qt's test
// paths instead of the user's own files, and message boxes recorded instead of shown.

#include "forms/MessageBox.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char **argv)
{
    qputenv("QT_NO_GLIB", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Keep the engine from reaching out to anything but the test forum.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--no-first-run --disable-gpu --disable-quic");
    qputenv("QT_LOGGING_RULES", "js.debug=false;qt.webenginecontext.debug=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenlo"));
    QStandardPaths::setTestModeEnabled(true);
    MessageBox::setTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
