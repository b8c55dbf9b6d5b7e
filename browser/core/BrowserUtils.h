#pragma once

#include <QString>

// Helpers around the embedded browser that need no browser: the session reset and the
// escaping of line breaks in stored texts.

// The folder in which the embedded browser's profile keeps its cookies (the profile's
// persistent storage path under the user's data folder), without a trailing separator.
// Empty when the user's data folder cannot be located.
QString GetCookiesFolder();

// Deletes the files named by `Spec`: file names or wildcard patterns separated by NUL
// characters, as paths inside one folder. Only plain files directly inside the folder named
// by each pattern are deleted; nothing outside it. True when every match was deleted.
bool DeleteFiles(const QString &Spec);

// Ends the browser session: deletes the cookie files of the embedded browser's profile, so
// that every run starts logged out. Must run before the profile is first used. Any failure
// leaves as the silent abort (SilentAbort).
void ClearBrowserSession();

// Every CR LF pair written as the six characters "#$D#$A"; lone CR or LF stay as they are.
QString EncodeCRLF(const QString &Text);
// Every "#$D#$A" (exactly these capitals) turned back into CR LF.
QString DecodeCRLF(const QString &Text);
