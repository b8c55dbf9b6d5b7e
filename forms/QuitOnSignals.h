#pragma once

#include <QObject>

#include <csignal>
#include <iterator>

class QSocketNotifier;

// Ends the application through its normal quit when it is told to from outside: SIGTERM at
// logout or shutdown, SIGHUP when the terminal it was started from closes, SIGINT for Ctrl+C.
// The event loops end, so whatever waits in them (a pass's page wait, the manual window's modal
// loop) unwinds, and the program entry then frees the main window as after 退出. No window is
// closed on the way, so no close handler asks a question that nobody would answer, and a window
// hidden in the tray does not keep the program alive. Nor is any box shown from the signal on
// (MessageBox::setUnattended): a failure on the way out is written to standard error, and the
// quit goes on to its end. Keep the object until the main window is gone, as the program entry
// does, so that its destruction is covered too.
// A signal that was ignored when the object was made (as under nohup) stays ignored.
// One object at a time; it puts back the handlers it replaced when it goes.
class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    // Whether a signal asked to quit. One that came before the application's own loop ran ended
    // only the loop that took it (a start-up error box): QCoreApplication::exec() forgets it.
    bool quitAsked() const { return m_quitAsked; }

private:
    static constexpr int handled[] = {SIGTERM, SIGHUP, SIGINT};

    void signalled();

    QSocketNotifier *m_notifier = nullptr;
    bool m_quitAsked = false;
    struct sigaction m_previous[std::size(handled)] = {};
};
