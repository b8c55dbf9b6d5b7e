#pragma once

#include <QString>
#include <QStringList>

// Message.ini: sections of values under the keys "0", "1", ... kept in UTF-8 without a
// byte-order mark. A file that is not valid UTF-8 as a whole is read line by line: a line that
// is valid UTF-8 and holds a character of three bytes or more as UTF-8, any other line as
// GB18030, which covers the Chinese code page (GBK) that such files are often written in. The
// file is written back as UTF-8. Nothing is cached: every call reads or rewrites the file
// itself, so what one window saved is what the next load sees.
class MessageFile
{
public:
    explicit MessageFile(const QString &path);
    const QString &path() const { return m_path; }

    // The values of the section's keys in the order in which they stand in the file, trimmed
    // and without one pair of enclosing double or single quotes; a value keeps any "=" after
    // the first and is never cut. Key names are not interpreted. Empty for a missing file, a
    // missing section or a section without keys.
    // Throws QuenloError "Unable to read <full path>" when the file exists but cannot be read
    // (no permission, a read error, a folder in its place): that is not an empty file.
    QStringList readSection(const QString &section) const;
    // Makes the section hold exactly `values` under "0", "1", ... (an empty list leaves an
    // empty section) and keeps every other section as it was. The file is replaced as a whole
    // (temporary file beside it, then rename), so a failure leaves the old file untouched. A file
    // that was not valid UTF-8 as a whole is first copied to "<path>.bak" (".1.bak", ... when
    // that name holds other bytes), so that its original bytes are never lost to a line read in
    // the wrong encoding or to replacement characters.
    // Throws QuenloError "Unable to write to <full path>" when the file cannot be written.
    void writeSection(const QString &section, const QStringList &values);

private:
    QString m_path;
};
