#include "store/Database.h"

#include "store/Errors.h"
#include "store/Fields.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace Database {
namespace {

QString textColumn(const QString &name, int width)
{
    // Named constraints make the driver's message say which value was too long.
    return QStringLiteral("\"%1\" TEXT CONSTRAINT \"%1 longer than %2 characters\" CHECK (length(\"%1\") <= %2)")
        .arg(name)
        .arg(width);
}

QString smallIntColumn(const QString &name)
{
    return QStringLiteral("\"%1\" INTEGER CONSTRAINT \"%1 out of range\" CHECK (\"%1\" BETWEEN -32768 AND 32767)")
        .arg(name);
}

QString booleanColumn(const QString &name)
{
    return QStringLiteral("\"%1\" INTEGER CONSTRAINT \"%1 not a Boolean\" CHECK (\"%1\" IN (0, 1))").arg(name);
}

QString createStatement(const QString &table, const QVector<CachedTable::Field> &fields)
{
    QStringList columns;
    for (const CachedTable::Field &f : fields) {
        switch (f.type) {
        case CachedTable::FieldType::Text: columns << textColumn(f.name, f.width); break;
        case CachedTable::FieldType::SmallInt: columns << smallIntColumn(f.name); break;
        case CachedTable::FieldType::Boolean: columns << booleanColumn(f.name); break;
        }
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table, columns.join(QLatin1String(", ")));
}

QString message(const QSqlError &error, const QString &path)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return QStringLiteral("%1: %2").arg(QFileInfo(path).absoluteFilePath(), text);
}

} // namespace

QVector<CachedTable::Field> accountFields()
{
    using T = CachedTable::FieldType;
    return {
        {QString(AccountField::bbs), T::Text, bbsWidth, QStringLiteral("论坛名称"), true},
        {QString(AccountField::ipHost), T::Text, ipHostWidth, QStringLiteral("登录页面"), true},
        {QString(AccountField::userId), T::Text, userIdWidth, QStringLiteral("用户名"), true},
        {QString(AccountField::password), T::Text, passwordWidth, QStringLiteral("密码"), false},
        {QString(AccountField::replyLimit), T::SmallInt, 0, QStringLiteral("时间限制(秒)"), true},
        {QString(AccountField::interval), T::SmallInt, 0, QStringLiteral("间隔(分)"), true},
        {QString(AccountField::autoReply), T::Boolean, 0, QStringLiteral("自动回贴"), true},
        {QString(AccountField::autoWatch), T::Boolean, 0, QStringLiteral("自动盯贴"), true},
    };
}

QVector<CachedTable::Field> watchFields()
{
    using T = CachedTable::FieldType;
    return {
        {QString(WatchField::topicLink), T::Text, topicLinkWidth, QString(WatchField::topicLink), true},
        {QString(WatchField::replyUser), T::Text, replyUserWidth, QString(WatchField::replyUser), true},
        {QString(WatchField::bbs), T::Text, bbsWidth, QString(WatchField::bbs), true},
    };
}

void open(const QString &path, const QString &connection)
{
    if (QSqlDatabase::contains(connection))
        close(connection);
    QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw QuenloError(QStringLiteral("%1: not a database file").arg(info.absoluteFilePath()));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString text = message(db.lastError(), path);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw QuenloError(text);
    }

    // Reading the schema fails at once on a file that is not an SQLite database.
    QSqlQuery query(db);
    bool ok = query.exec(QStringLiteral("PRAGMA schema_version"));
    if (ok) {
        ok = db.transaction();
        if (ok) {
            ok = query.exec(createStatement(QString(Tables::accounts), accountFields()))
                && query.exec(createStatement(QString(Tables::watched), watchFields()));
            ok = ok ? db.commit() : (db.rollback(), false);
        }
    }
    if (!ok) {
        const QString text = message(query.lastError().isValid() ? query.lastError() : db.lastError(), path);
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw QuenloError(text);
    }
}

void close(const QString &connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace Database
