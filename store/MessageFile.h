#pragma once

#include <QString>
#include <QStringList>

// Message.ini: sections of values under the keys "0", "1", ... kept in UTF-8.
class MessageFile
{
public:
    explicit MessageFile(const QString &path);
    const QString &path() const { return m_path; }

    // The values of the section's keys in the order in which they stand in the file, trimmed
    // and without one pair of enclosing quotes. Empty for a missing file, section or key.
    QStringList readSection(const QString &section) const;
    // Makes the section hold exactly `values` under "0", "1", ... Throws QuenloError
    // "Unable to write to <path>" when the file cannot be written; the old file stays whole.
    void writeSection(const QString &section, const QStringList &values);

private:
    QString m_path;
};
