/*
 * Builds and checks the schema of the SQLite file that holds the account and watched-thread
 * tables, and opens or closes the named Qt SQL connection to it. accountFields and watchFields
 * list each table's columns in order; createStatement turns such a list into a CREATE TABLE whose
 * CHECK constraints enforce text widths, the small-integer range and Boolean values. open creates
 * any missing table and checks that each table has every listed column, all in one transaction; on
 * any failure it rolls back, drops the connection and throws with the file's absolute path in the
 * message.
 */
#include "store/Database.h"

#include "resources/Texts.h"
#include "store/Errors.h"
#include "store/Fields.h"
#include "store/TextRules.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace Database {
namespace {

// For a field X of width 20 the column gets a constraint named "X longer than 20 characters";
// length counts characters, and a null value passes the check, so an empty field is allowed.
QString textColumn(const QString &name, int width)
{
    // Named constraints make the driver's message say which value was too long.
    return QStringLiteral("\"%1\" TEXT CONSTRAINT \"%1 longer than %2 characters\" CHECK (length(\"%1\") <= %2)")
        .arg(name)
        .arg(width);
}

QString smallIntColumn(const QString &name)
{
    // The range of a signed 16-bit integer; as with text, the constraint name carries the field's
    // name into the driver's message.
    return QStringLiteral("\"%1\" INTEGER CONSTRAINT \"%1 out of range\" CHECK (\"%1\" BETWEEN -32768 AND 32767)")
        .arg(name);
}

QString booleanColumn(const QString &name)
{
    // Only 0 and 1 are stored, so a value such as 2 or -1 is refused by the database itself.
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
    // IF NOT EXISTS leaves an existing table as it is, whatever its columns, which is why open
    // checks the columns afterwards.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table, columns.join(QLatin1String(", ")));
}

// Sets `missing` to the first field of `fields` that the table lacks (empty when it has them
// all); false when the table's columns cannot be read. SQLite takes a double-quoted name that is
// no column for a text literal, so a query on such a table would read every row as holding that
// text. Column names compare as SQLite compares them, without regard to the case of ASCII letters.
bool findMissingColumn(QSqlQuery &query, const QString &table, const QVector<CachedTable::Field> &fields,
                       QString &missing)
{
    missing.clear();
    // Each row of table_info describes one column, with its name in the second result column.
    if (!query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        return false;
    QStringList columns;
    while (query.next())
        columns << query.value(1).toString();
    for (const CachedTable::Field &f : fields) {
        // Only the first missing field is reported, in the order of the field list.
        if (std::none_of(columns.cbegin(), columns.cend(),
                         [&f](const QString &column) { return equalIgnoringAsciiCase(column, f.name); })) {
            missing = f.name;
            break;
        }
    }
    return true;
}

QString message(const QSqlError &error, const QString &path)
{
    // The driver's own text is preferred; the generic text serves when the driver gave none.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return QStringLiteral("%1: %2").arg(QFileInfo(path).absoluteFilePath(), text);
}

} // namespace

QVector<CachedTable::Field> accountFields()
{
    using T = CachedTable::FieldType;
    // The password column is hidden from the grid; its width is sized for the enciphered form.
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
    // The watch fields are titled with their own names.
    return {
        {QString(WatchField::topicLink), T::Text, topicLinkWidth, QString(WatchField::topicLink), true},
        {QString(WatchField::replyUser), T::Text, replyUserWidth, QString(WatchField::replyUser), true},
        {QString(WatchField::bbs), T::Text, bbsWidth, QString(WatchField::bbs), true},
    };
}

void open(const QString &path, const QString &connection)
{
    // Opening a name already in use closes the old connection first.
    if (QSqlDatabase::contains(connection))
        close(connection);
    QFileInfo info(path);
    // A missing path is accepted, as SQLite creates the file when it opens it; only an existing
    // non-file is refused.
    if (info.exists() && !info.isFile())
        throw QuenloError(QStringLiteral("%1: not a database file").arg(info.absoluteFilePath()));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString text = message(db.lastError(), path);
        // The handle is released before removeDatabase, which Qt expects once no QSqlDatabase
        // still refers to the connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw QuenloError(text);
    }

    QSqlQuery query(db);
    // Takes the query's error when there is one and the connection's otherwise, as when
    // db.transaction() failed.
    const auto queryFailure = [&] {
        return message(query.lastError().isValid() ? query.lastError() : db.lastError(), path);
    };
    QString failure;
    // Reading the schema fails at once on a file that is not an SQLite database.
    if (!query.exec(QStringLiteral("PRAGMA schema_version")) || !db.transaction()) {
        failure = queryFailure();
    } else {
        // Both tables are created before either is checked; once any step sets failure, every
        // later step is skipped.
        const std::pair<QString, QVector<CachedTable::Field>> tables[] = {
            {QString(Tables::accounts), accountFields()}, {QString(Tables::watched), watchFields()}};
        for (const auto &[table, fields] : tables)
            if (failure.isEmpty() && !query.exec(createStatement(table, fields)))
                failure = queryFailure();
        // A file of another shape is refused before anything is read from it or made in it.
        for (const auto &[table, fields] : tables) {
            if (!failure.isEmpty())
                break;
            QString column;
            if (!findMissingColumn(query, table, fields, column))
                failure = queryFailure();
            else if (!column.isEmpty())
                failure = QStringLiteral("%1: %2").arg(QFileInfo(path).absoluteFilePath(),
                                                       Texts::missingColumn().arg(table, column));
        }
        // On any failure the transaction is rolled back, so a refused file gets no table created
        // in it.
        if (failure.isEmpty() && !db.commit())
            failure = message(db.lastError(), path);
        if (!failure.isEmpty())
            db.rollback();
    }
    if (!failure.isEmpty()) {
        // The query and the handle are reset so that removeDatabase finds the connection no longer
        // in use.
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw QuenloError(failure);
    }
}

void close(const QString &connection)
{
    if (!QSqlDatabase::contains(connection))
        return;
    {
        // Passing false fetches the handle without opening the connection; the inner block
        // destroys it before removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace Database
