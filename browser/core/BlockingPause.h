#pragma once

#include <functional>

// The pauses of the page operations (the page-change delay after a login, the half second
// before a reply is submitted) block the thread: nothing is handled while they last.
void BlockingPause(int Milliseconds);

// Testing and benchmarks: replaces the sleep with `pause` (an empty function restores the
// real sleep), so that the requested durations can be checked without being waited out.
void SetBlockingPauseForTesting(std::function<void(int)> pause);
