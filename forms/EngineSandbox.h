#pragma once

#include <QStringList>

// Whether the embedded browser can start its pages in this process. Run as root, the web
// engine refuses to start while its sandbox is on, and Quenlo never switches the sandbox off on
// its own: rendering forum pages unsandboxed as root is the user's choice to make. When the
// engine cannot start, says so on standard error (one line) and in the error box, naming the
// ways out, and returns false; the caller then opens no page.
// `arguments` are the program's arguments, where the engine also takes "--no-sandbox" from.
bool EngineCanStart(bool asRoot, const QStringList &arguments);
