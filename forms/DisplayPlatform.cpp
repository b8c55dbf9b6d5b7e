#include "forms/DisplayPlatform.h"

#include "forms/MessageBox.h"
#include "resources/Texts.h"

#include <QByteArray>
#include <QString>

namespace {

char programName[] = "quenlo";
char platformSwitch[] = "-platform";
char x11Platform[] = "xcb";

// Qt takes the switch with one dash or two.
bool platformAmong(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            return true;
    }
    return false;
}

bool waylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

DisplayPlatform::DisplayPlatform(int argc, char **argv)
    : m_argv(argv, argv + argc), m_argc(argc)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || platformAmong(argc, argv)) {
        // The user's choice, as Qt reads it.
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Qt reads switches after the program's name only; a start without even that gets one.
        if (m_argv.empty())
            m_argv.push_back(programName);
        m_argv.insert(m_argv.begin() + 1, {platformSwitch, x11Platform});
        m_argc = int(m_argv.size());
    } else {
        const QString text = waylandSession() ? Texts::waylandWithoutX11() : Texts::noDisplay();
        MessageBox::writeToStandardError(text);  // a box would need the application object
        m_usable = false;
    }
    m_argv.push_back(nullptr);
}
