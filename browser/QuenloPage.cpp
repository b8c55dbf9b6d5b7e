#include "browser/QuenloPage.h"

void QuenloPage::javaScriptAlert(const QUrl &, const QString &) {}

// Leaving a page (beforeunload) is asked through here too: always go on.
bool QuenloPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return true;
}

bool QuenloPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

void QuenloPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) {}
