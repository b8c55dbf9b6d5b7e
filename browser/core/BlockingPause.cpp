/*
 * Sleeps the calling thread for a page pause, unless a test has installed a replacement, which
 * then gets the duration instead.
 */
#include "browser/core/BlockingPause.h"

#include <QThread>

namespace {
std::function<void(int)> &replacement()
{
    static std::function<void(int)> pause;
    return pause;
}
} // namespace

void BlockingPause(int Milliseconds)
{
    if (replacement()) {
        replacement()(Milliseconds);
        return;
    }
    // Zero or negative durations return at once.
    if (Milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(Milliseconds));
}

void SetBlockingPauseForTesting(std::function<void(int)> pause)
{
    replacement() = std::move(pause);
}
