// Vantrel: the program entry. Creates the main window and runs the message loop until it closes.

#include "forms/DisplayPlatform.h"
#include "forms/EngineSandbox.h"
#include "forms/Guard.h"
#include "forms/QuitOnSignals.h"
#include "forms/TfrmTopicManager.h"

#include <QApplication>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // Glib's dispatcher lets a nested wait for a page script hang when it starts from a posted
    // event; Qt's own dispatcher does not.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    DisplayPlatform display(argc, argv);
    if (!display.usable())
        return 1;
    QApplication app(display.argc(), display.argv());
    QCoreApplication::setApplicationName(QStringLiteral("Quenlo"));
    if (!EngineCanStart(geteuid() == 0, QCoreApplication::arguments()))
        return 1;

    // Before the window: a signal during the start-up ends the run, also when a start-up error
    // box took it. It stays until the end, so that a second signal cannot cut the final save short.
    QuitOnSignals quitOnSignals;
    auto *window = new TfrmTopicManager;
    frmTopicManager = window;
    guarded(window, [window] { window->FormCreate(); });
    window->show();
    const int code = quitOnSignals.quitAsked() ? 0 : app.exec();
    delete window;  // runs FormDestroy
    return code;
}
