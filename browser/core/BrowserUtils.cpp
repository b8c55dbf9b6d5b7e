#include "browser/core/BrowserUtils.h"

#include "store/Errors.h"

namespace {
const QString kEscapedBreak = QStringLiteral("#$D#$A");
const QString kBreak = QStringLiteral("\r\n");
} // namespace

QString EncodeCRLF(const QString &Text)
{
    QString result = Text;
    return result.replace(kBreak, kEscapedBreak);
}

QString DecodeCRLF(const QString &Text)
{
    QString result = Text;
    return result.replace(kEscapedBreak, kBreak, Qt::CaseSensitive);
}

QString GetCookiesFolder() { return QString(); }
bool DeleteFiles(const QString &) { return false; }
void ClearBrowserSession() {}
