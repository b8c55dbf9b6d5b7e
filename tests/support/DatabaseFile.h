#pragma once

// DB.mdb from outside the program: written before the main window opens it, as a user's earlier
// runs would have left it, and read back through a connection of its own to see what really
// reached the file.

#include "store/Cipher.h"
#include "store/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

#include <gtest/gtest.h>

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
        QSqlDatabase db = QSqlDatabase::database(connection);
        db.transaction();
        QSqlQuery query(db);
        for (const SeedAccount &a : accounts) {
            query.prepare(QStringLiteral("INSERT INTO BBS (BBS, IPHost, UserID, Password, ReplyLimit, Interval, "
                                         "AutoReply, AutoWatch) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const QVariant &value : {QVariant(a.bbs), QVariant(a.ipHost), QVariant(a.user),
                                          QVariant(VanduEncrypt(a.password, key)), QVariant(a.replyLimit),
                                          QVariant(a.interval), QVariant(a.autoReply ? 1 : 0), QVariant(a.autoWatch ? 1 : 0)})
                query.addBindValue(value);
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
        db.commit();
    }
    Database::close(connection);
    return failure;
}

using FileRows = QVector<QVector<QVariant>>;

// Runs `sql` on DB.mdb in the current directory and returns every row; a file that does not
// open or a statement that fails is a test failure.
inline FileRows queryFile(const QString &sql)
{
    FileRows rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("queryFile"));
        db.setDatabaseName(QString::fromLatin1(Database::fileName));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        while (query.next()) {
            QVector<QVariant> row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("queryFile"));
    return rows;
}

// The same rows as text, for comparing with rows written out in a test.
inline QList<QStringList> queryFileText(const QString &sql)
{
    QList<QStringList> rows;
    for (const QVector<QVariant> &row : queryFile(sql)) {
        QStringList texts;
        for (const QVariant &value : row)
            texts << value.toString();
        rows << texts;
    }
    return rows;
}
