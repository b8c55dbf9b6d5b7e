#pragma once

#include <vector>

// The window system for Quenlo's windows, chosen before the application object exists: Qt reads
// the choice only while that object is made.
//
// With DISPLAY set, Quenlo runs on X11, also in a Wayland session (through XWayland). Qt would
// try its Wayland plugin first there, which Debian ships apart (qt6-wayland): without it every
// start prints a line about the missing plugin, and with it the windows lose what Quenlo relies
// on, since a Wayland window cannot tell that it was minimised nor bring itself to the front.
// Without DISPLAY, Qt would abort the program, so it says on standard error (one line) what is
// missing instead. A platform the user chose (QT_QPA_PLATFORM, or -platform among the
// arguments) is left to Qt.
class DisplayPlatform
{
public:
    DisplayPlatform(int argc, char **argv);

    // False when no display can be used; it has said so, and the program ends with status 1.
    bool usable() const { return m_usable; }
    // The arguments to make the application object with. Both live as long as this object.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

private:
    std::vector<char *> m_argv;
    int m_argc;
    bool m_usable = true;
};
