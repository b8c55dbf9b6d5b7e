#include "store/MessageFile.h"

#include "resources/Texts.h"
#include "store/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// Debian builds SimpleIni's converters into a library of their own; we only need the byte
// version, with UTF-8 handled by QString.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <string>

namespace {

enum class Loaded { Ok, Missing, Failed };

// Whether a line that is valid UTF-8 was written in it: Chinese text in UTF-8 always holds
// characters of three bytes or more (lead bytes from 0xE0), while GBK text that happens to be
// valid UTF-8 ("谢谢" is D0 BB D0 BB, "лл" in UTF-8) almost never does.
bool writtenInUtf8(const QByteArray &line)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(line);  // decoding happens on conversion to QString
    return !utf8.hasError()
        && std::any_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) >= 0xE0; });
}

QString decodeGb18030(const QByteArray &line)
{
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    if (!gb18030.isValid())
        return QString::fromUtf8(line);
    return gb18030.decode(line);
}

// The file as UTF-8. A file that is valid UTF-8 as a whole is taken as it is. Any other file is
// read line by line, each line in the encoding it was written in: UTF-8 by the rule above, else
// the Chinese code page (GBK), which GB18030 reads whole. A file of both happens when a line is
// added by hand or pasted from an older file; judged as a whole, its UTF-8 lines would turn
// into other Chinese characters. Bytes that fit neither stand as replacement characters, and so
// does a character cut at the end of a line.
QByteArray asUtf8(const QByteArray &data, bool &wholeUtf8)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(data);
    wholeUtf8 = !utf8.hasError();
    if (wholeUtf8)
        return data;
    // A byte-order mark read as GB18030 would swallow the "[" of the first section.
    const QByteArray body = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    QByteArray text;
    text.reserve(body.size() * 3 / 2);
    // CR and LF are never part of a character in either encoding, so lines split cleanly at them.
    qsizetype begin = 0;
    while (begin < body.size()) {
        qsizetype end = begin;
        while (end < body.size() && body.at(end) != '\r' && body.at(end) != '\n')
            ++end;
        const QByteArray line = body.mid(begin, end - begin);
        if (writtenInUtf8(line)) {
            text += line;
        } else {
            // The decoder drops the bytes of a character cut off by the end of what it is given;
            // a line end after them shows it the cut, which it then marks. Neither encoding
            // takes CR or LF into a character, so the line end comes back as it went in.
            QString decoded = decodeGb18030(line + '\n');
            decoded.chop(1);
            text += decoded.toUtf8();
        }
        while (end < body.size() && (body.at(end) == '\r' || body.at(end) == '\n'))
            text += body.at(end++);
        begin = end;
    }
    return text;
}

// `original` receives the file's bytes when the file was not valid UTF-8 as a whole, so that a
// save can keep them before replacing them with UTF-8; it stays empty otherwise.
Loaded load(const QString &path, CSimpleIniA &ini, QByteArray *original = nullptr)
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
    const QByteArray raw = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Loaded::Failed;
    bool wholeUtf8 = true;
    const QByteArray data = asUtf8(raw, wholeUtf8);
    if (!wholeUtf8 && original)
        *original = raw;
    // LoadData skips a byte-order mark left by other editors.
    return ini.LoadData(data.constData(), size_t(data.size())) < 0 ? Loaded::Failed : Loaded::Ok;
}

// Keeps the bytes of a file that was not UTF-8 beside it, under a name of their own, before the
// save replaces it: whatever the reading got wrong (a line taken for the other encoding, bytes
// that fit neither and show as replacement characters) must not become the only copy. A copy
// with the same bytes is not made twice.
bool keepAside(const QString &path, const QByteArray &bytes)
{
    QString aside = path + QStringLiteral(".bak");
    for (int i = 1; QFile::exists(aside); ++i) {
        QFile existing(aside);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return true;
        aside = path + QStringLiteral(".%1.bak").arg(i);
    }
    QSaveFile file(aside);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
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
    switch (load(m_path, ini)) {
    case Loaded::Ok:
        break;
    case Loaded::Missing:
        return {};
    case Loaded::Failed:
        throw QuenloError(Texts::unableToRead().arg(QFileInfo(m_path).absoluteFilePath()));
    }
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
    QByteArray original;
    // A file that exists but cannot be read would lose its other sections: leave it alone.
    if (load(m_path, ini, &original) == Loaded::Failed)
        fail();
    if (!original.isEmpty() && !keepAside(m_path, original))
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
