#pragma once

// DB.mdb written before the main window opens it, as a user's earlier runs would have left it.

#include "store/Cipher.h"
#include "store/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVector>

struct SeedAccount
{
    QString bbs;
    QString ipHost;
    QString user;
    QString password;  // in the clear: enciphered under the user's password key when written
    int replyLimit = 0;
    int interval = 30;
    bool autoReply = false;
    bool autoWatch = true;
};

struct SeedWatch
{
    QString bbs;
    QString topicLink;
    QString replyUser;
};

// Writes the accounts and watched threads into DB.mdb in the current directory. Returns the
// database's message when a row is refused, empty text when everything was written.
inline QString seedDatabase(const QVector<SeedAccount> &accounts, const QVector<SeedWatch> &watches)
{
    const QString connection = QStringLiteral("seed");
    const QString key = PasswordKey::load();
    Database::open(QString::fromLatin1(Database::fileName), connection);
    QString failure;
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        for (const SeedAccount &a : accounts) {
            query.prepare(QStringLiteral("INSERT INTO BBS (BBS, IPHost, UserID, Password, ReplyLimit, Interval, "
                                         "AutoReply, AutoWatch) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            query.addBindValue(a.bbs);
            query.addBindValue(a.ipHost);
            query.addBindValue(a.user);
            query.addBindValue(VanduEncrypt(a.password, key));
            query.addBindValue(a.replyLimit);
            query.addBindValue(a.interval);
            query.addBindValue(a.autoReply ? 1 : 0);
            query.addBindValue(a.autoWatch ? 1 : 0);
            if (failure.isEmpty() && !query.exec())
                failure = query.lastError().text();
        }
        for (const SeedWatch &w : watches) {
            query.prepare(QStringLiteral("INSERT INTO WatchData (TopicLink, ReplyUser, BBS) VALUES (?, ?, ?)"));
            query.addBindValue(w.topicLink);
            query.addBindValue(w.replyUser);
            query.addBindValue(w.bbs);
            if (failure.isEmpty() && !query.exec())
                failure = query.lastError().text();
        }
    }
    Database::close(connection);
    return failure;
}
