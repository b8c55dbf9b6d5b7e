#pragma once

// The set-up shared by the test programs and the benchmarks: the offscreen platform, the
// engine's sandbox off when running as root, and no traffic to anything but the test forum.

#include "forms/MessageBox.h"

#include <QApplication>
#include <QStandardPaths>

#include <unistd.h>

// Before the QApplication exists.
inline void prepareHeadlessEnvironment()
{
    // Glib's dispatcher lets a nested wait for a page script hang when it starts from a posted event.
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
}

// Right after the QApplication exists: Qt's test paths instead of the user's own files, and
// message boxes recorded instead of shown.
inline void prepareHeadlessApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quenlo"));
    QStandardPaths::setTestModeEnabled(true);
    MessageBox::setTestMode(true);
}
