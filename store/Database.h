#pragma once

#include "store/CachedTable.h"

#include <QString>
#include <QVector>

// DB.mdb: an SQLite file with the tables BBS (the forum accounts) and WatchData (the threads
// watched for each account). Text widths are enforced by the database itself.
namespace Database {

inline constexpr const char *connectionName = "dbConn";
inline constexpr const char *fileName = "DB.mdb";

// Opens the file (in the current directory when `path` is relative) on the named connection,
// creating it and both tables when they are missing. Throws QuenloError with the driver's
// message when the file cannot be used, and names the table and the column when a table lacks
// one of the fields below; the connection is then not left open.
void open(const QString &path = QString::fromLatin1(fileName),
          const QString &connection = QString::fromLatin1(connectionName));
void close(const QString &connection = QString::fromLatin1(connectionName));

// Fields of the Account record and of the Watched thread record, in table order.
QVector<CachedTable::Field> accountFields();
QVector<CachedTable::Field> watchFields();

// Column widths of the text fields.
inline constexpr int bbsWidth = 20;
inline constexpr int ipHostWidth = 60;
inline constexpr int userIdWidth = 20;
inline constexpr int passwordWidth = 200;  // the enciphered form of a 20-character password
inline constexpr int topicLinkWidth = 80;
inline constexpr int replyUserWidth = 60;

} // namespace Database
