#pragma once

// A per-test sandbox for the account tests: the current directory (where DB.mdb lives) and the
// home folder (where Qt's test-mode config and data folders live) both point into a fresh
// temporary folder, so no test ever sees the user's files or another test's.

#include "forms/Guard.h"
#include "forms/MessageBox.h"
#include "forms/TfrmTopicManager.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <memory>

class AccountsSandbox
{
public:
    AccountsSandbox()
        : m_oldCwd(QDir::currentPath()), m_oldHome(qgetenv("HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        QDir::setCurrent(m_dir.path());
        TfrmTopicManager::setMessageIniFolder(m_dir.path());
        MessageBox::setTestMode(true);
    }
    ~AccountsSandbox()
    {
        TfrmTopicManager::setMessageIniFolder(QString());
        QDir::setCurrent(m_oldCwd);
        qputenv("HOME", m_oldHome);
    }
    AccountsSandbox(const AccountsSandbox &) = delete;
    AccountsSandbox &operator=(const AccountsSandbox &) = delete;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QByteArray m_oldHome;
};

// The main window as the program entry makes it: FormCreate through the guard.
inline std::unique_ptr<TfrmTopicManager> startWindow()
{
    auto window = std::make_unique<TfrmTopicManager>();
    frmTopicManager = window.get();
    guarded(window.get(), [&] { window->FormCreate(); });
    return window;
}

// Runs `sql` on DB.mdb in the current directory through a connection of its own and returns
// every row (for seeding the file and for reading what really reached it).
inline QVector<QVector<QVariant>> queryFile(const QString &sql, const QString &file = QStringLiteral("DB.mdb"))
{
    QVector<QVector<QVariant>> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("testCheck"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QVector<QVariant> row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(query.value(i));
                    rows.append(row);
                }
            } else {
                rows.append({QVariant(QStringLiteral("SQL failed: ") + query.lastError().text())});
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("testCheck"));
    return rows;
}
