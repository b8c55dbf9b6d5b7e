#include "browser/core/BrowserUtils.h"

#include "store/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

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

QString GetCookiesFolder()
{
    // The page driver gives the web engine's disk profile exactly this persistent storage path.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return QString();
    return QDir::cleanPath(data + QStringLiteral("/browser"));
}

namespace {

// A pattern may only name files directly inside one absolute, normalised folder that is not
// the root: an empty folder part would otherwise aim the deletion at the root or at the current
// directory, and ".." would let it climb out of the folder it names.
bool splitPattern(const QString &pattern, QString &folder, QString &name)
{
    const int slash = pattern.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return false;
    folder = pattern.left(slash);
    name = pattern.mid(slash + 1);
    if (!QDir::isAbsolutePath(folder) || QDir::cleanPath(folder) != folder || folder == QLatin1String("/"))
        return false;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\')))
        return false;
    return true;
}

} // namespace

bool DeleteFiles(const QString &Spec)
{
    const QStringList patterns = Spec.split(QChar(0), Qt::SkipEmptyParts);
    if (patterns.isEmpty())
        return false;
    bool allDeleted = true;
    for (const QString &pattern : patterns) {
        QString folder, name;
        if (!splitPattern(pattern, folder, name)) {
            allDeleted = false;
            continue;
        }
        QDir dir(folder);
        if (!dir.exists())
            continue;
        // Plain files only (a link is removed, never what it points to); no recursion.
        const QFileInfoList matches = dir.entryInfoList(
            {name}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &file : matches) {
            if (file.absolutePath() != folder)
                continue;
            if (!QFile::remove(file.absoluteFilePath()))
                allDeleted = false;
        }
    }
    return allDeleted;
}

void ClearBrowserSession()
{
    try {
        const QString folder = GetCookiesFolder();
        // No folder, nothing to delete: never build a pattern on an empty path.
        if (folder.isEmpty())
            return;
        QString pattern;
        for (const char *file : {"Cookies", "Cookies-journal"})
            pattern += folder + QLatin1Char('/') + QLatin1String(file) + QChar(0);
        pattern += QChar(0);
        // A file that cannot be deleted does not stop the start-up.
        DeleteFiles(pattern);
    } catch (...) {
        throw SilentAbort();
    }
}
