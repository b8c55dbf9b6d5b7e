#include "store/MessageFile.h"

MessageFile::MessageFile(const QString &path) : m_path(path) {}

QStringList MessageFile::readSection(const QString &) const { return {}; }

void MessageFile::writeSection(const QString &, const QStringList &) {}
