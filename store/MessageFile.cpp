#include "store/MessageFile.h"

#include "resources/Texts.h"
#include "store/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Debian builds SimpleIni's converters into a library of their own; we only need the byte
// version, with UTF-8 handled by QString.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <string>

namespace {

enum class Loaded { Ok, Missing, Failed };

Loaded load(const QString &path, CSimpleIniA &ini)
{
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(false);   // both kinds of quotes are stripped by us, on read only
    ini.SetSpaces(false);   // "0=value", as the profile functions write it
    QFile file(path);
    if (!file.exists())
        return Loaded::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Loaded::Failed;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Loaded::Failed;
    // LoadData skips a byte-order mark left by other editors.
    return ini.LoadData(data.constData(), size_t(data.size())) < 0 ? Loaded::Failed : Loaded::Ok;
}

QString unquoted(const char *raw)
{
    QString value = QString::fromUtf8(raw);  // SimpleIni has trimmed blanks already
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

MessageFile::MessageFile(const QString &path) : m_path(path) {}

QStringList MessageFile::readSection(const QString &section) const
{
    CSimpleIniA ini;
    if (load(m_path, ini) != Loaded::Ok)
        return {};
    const QByteArray sectionName = section.toUtf8();
    CSimpleIniA::TNamesDepend keys;
    if (!ini.GetAllKeys(sectionName.constData(), keys))
        return {};
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList values;
    for (const CSimpleIniA::Entry &key : keys)
        values << unquoted(ini.GetValue(sectionName.constData(), key.pItem, ""));
    return values;
}

void MessageFile::writeSection(const QString &section, const QStringList &values)
{
    const QString fullPath = QFileInfo(m_path).absoluteFilePath();
    const auto fail = [&fullPath] { throw QuenloError(Texts::unableToWrite().arg(fullPath)); };

    CSimpleIniA ini;
    // A file that exists but cannot be read would lose its other sections: leave it alone.
    if (load(m_path, ini) == Loaded::Failed)
        fail();

    const QByteArray sectionName = section.toUtf8();
    // Removing the keys rather than the section keeps the section where it stands in the file.
    CSimpleIniA::TNamesDepend oldKeys;
    ini.GetAllKeys(sectionName.constData(), oldKeys);
    for (const CSimpleIniA::Entry &key : oldKeys)
        ini.Delete(sectionName.constData(), key.pItem, false);
    if (ini.SetValue(sectionName.constData(), nullptr, nullptr) < 0)
        fail();
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray key = QByteArray::number(i);
        const QByteArray value = values.at(i).toUtf8();
        if (ini.SetValue(sectionName.constData(), key.constData(), value.constData()) < 0)
            fail();
    }

    std::string text;
    if (ini.Save(text, false) < 0)
        fail();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // QSaveFile drops its temporary file when it is destroyed uncommitted. The explicit flush
    // matters: commit() ignores a failure of the flush it does itself and would rename a
    // cut-off file over the old one (seen with a full disk).
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()
        || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        fail();
    }
    if (!file.commit())
        fail();
}
