/*
 * Caches one database table, addressed by rowid, in memory as a Qt table model with an
 * Inactive/Browse/Edit/Insert state. Edits go to a buffer until post copies them into the row and
 * updates its status. Changes stay pending in the rows' statuses until applyUpdates writes them in
 * one transaction, or cancelUpdates reads the table again. A master filter can limit the visible
 * rows to those whose master field matches a value. m_visible maps visible row numbers to cache
 * indexes and is rebuilt after every change of rows. Each row also has a session key that survives
 * rereads, unlike its visible position.
 */
#include "store/CachedTable.h"

#include "store/Errors.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {
// Prefers the driver's own text, then Qt's combined text, then a fixed fallback, so a thrown
// message is never empty.
QString databaseMessage(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("Database error") : text;
}
} // namespace

CachedTable::CachedTable(const QString &connectionName, const QString &table,
                         const QVector<Field> &fields, QObject *parent)
    : QAbstractTableModel(parent), m_connectionName(connectionName), m_table(table), m_fields(fields)
{
    // m_visibleColumns maps model columns to field indexes, so hidden fields keep their place in
    // the row values.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].visible)
            m_visibleColumns.append(i);
    // The row indicator marks the current row and its state.
    auto indicatorChanged = [this] {
        // Refreshes the whole vertical header, because the marker leaves the old row as well as
        // reaching the new one.
        if (!m_visible.isEmpty())
            emit headerDataChanged(Qt::Vertical, 0, int(m_visible.size()) - 1);
    };
    connect(this, &CachedTable::currentRowChanged, this, indicatorChanged);
    connect(this, &CachedTable::stateChanged, this, indicatorChanged);
}

int CachedTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw QuenloError(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant CachedTable::fromDatabase(const QVariant &v, FieldType type) const
{
    if (v.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Text: return v.toString();
    case FieldType::SmallInt: return v.toInt();
    // Booleans are read as integers, and any non-zero value is true.
    case FieldType::Boolean: return v.toLongLong() != 0;
    }
    return v;
}

QVariant CachedTable::toDatabase(const QVariant &v, FieldType type) const
{
    // An invalid or null value becomes a typed null, so the driver binds NULL; every non-text
    // field binds as an int NULL.
    if (!v.isValid() || v.isNull()) {
        switch (type) {
        case FieldType::Text: return QVariant(QMetaType::fromType<QString>());
        default: return QVariant(QMetaType::fromType<int>());
        }
    }
    switch (type) {
    case FieldType::Text: return v.toString();
    case FieldType::SmallInt: return v.toInt();
    // Booleans are stored as 1 or 0.
    case FieldType::Boolean: return v.toBool() ? 1 : 0;
    }
    return v;
}

void CachedTable::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        throw QuenloError(QStringLiteral("The database is not open"));
    QStringList names;
    for (const Field &f : m_fields)
        names << QLatin1Char('"') + f.name + QLatin1Char('"');
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT rowid, %1 FROM \"%2\" ORDER BY rowid")
                        .arg(names.join(QLatin1String(", ")), m_table)))
        throw QuenloError(databaseMessage(query.lastError()));
    // A row read again keeps its key.
    QHash<qint64, qint64> keys;
    // Keys are gathered by rowid from the old cache; rows never written have rowid 0 and are left
    // out.
    for (const Row &row : std::as_const(m_rows))
        if (row.rowid != 0)
            keys.insert(row.rowid, row.key);
    QVector<Row> rows;
    while (query.next()) {
        Row row;
        row.rowid = query.value(0).toLongLong();
        row.key = keys.value(row.rowid, 0);
        // Keys start at 1 and only grow, so 0 never names a row, which rowKey and rowOfKey rely
        // on.
        if (row.key == 0)
            row.key = ++m_lastKey;
        for (int i = 0; i < m_fields.size(); ++i)
            row.values.append(fromDatabase(query.value(i + 1), m_fields[i].type));
        rows.append(row);
    }
    // Opening drops every pending status, the buffer and any edit state, and makes the first
    // visible row current.
    beginResetModel();
    m_rows = rows;
    m_buffer.clear();
    m_modified = false;
    m_state = State::Browse;
    rebuildVisible();
    m_current = m_visible.isEmpty() ? -1 : 0;
    endResetModel();
    emit stateChanged();
    emit currentRowChanged();
}

void CachedTable::close()
{
    beginResetModel();
    m_rows.clear();
    m_visible.clear();
    m_current = -1;
    m_buffer.clear();
    m_modified = false;
    m_state = State::Inactive;
    endResetModel();
    emit stateChanged();
    emit currentRowChanged();
}

bool CachedTable::rowVisible(const Row &row) const
{
    if (row.status == RowStatus::Deleted)
        return false;
    // Without a master filter every live row shows; with one, a null master value hides all rows,
    // and otherwise rows compare by valueText, so an int 5 and the text "5" match.
    if (m_masterField < 0)
        return true;
    if (m_masterValue.isNull())
        return false;
    return CachedTable::valueText(row.values[m_masterField]) == CachedTable::valueText(m_masterValue);
}

void CachedTable::rebuildVisible()
{
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        if (rowVisible(m_rows[i]))
            m_visible.append(i);
}

int CachedTable::cacheIndex(int visibleRow) const
{
    // Throws for any row outside the visible range, which means for every row of an empty dataset.
    if (visibleRow < 0 || visibleRow >= m_visible.size())
        throw QuenloError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    return m_visible[visibleRow];
}

void CachedTable::setMasterFilter(const QString &field, const QVariant &value)
{
    // An invalid value clears the filter; a null but valid one keeps the field and hides every
    // row.
    const int index = value.isValid() ? fieldIndex(field) : -1;
    // The master signals every change of its state; an unchanged filter must not disturb the
    // detail's current row or its pending edit.
    if (index == m_masterField
        && (index < 0
            || (value.isNull() == m_masterValue.isNull() && valueText(value) == valueText(m_masterValue))))
        return;
    // Posts the pending edit first, since the rebuild moves the current row and the buffer belongs
    // to it.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    beginResetModel();
    m_masterField = index;
    m_masterValue = value;
    rebuildVisible();
    m_current = m_visible.isEmpty() ? -1 : 0;
    endResetModel();
    emit currentRowChanged();
}

int CachedTable::recordCount() const
{
    return m_visible.size();
}

void CachedTable::setCurrentRow(int row)
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    if (row == m_current)
        return;
    if (m_state == State::Edit || m_state == State::Insert) {
        if (m_modified) {
            post();
        } else {
            // An untouched row is not posted: a new one goes away, an old one stays unchanged.
            const bool inserting = m_state == State::Insert;
            const int insertedAt = m_current;
            cancel();
            // Removing the new row shifts later rows up by one, e.g. moving from inserted row 3 to
            // row 5 lands on what is now row 4.
            if (inserting && row > insertedAt)
                --row;
        }
    }
    // Out-of-range targets are clamped to the visible rows, while -1, no current row, passes
    // through.
    if (row < -1 || row >= m_visible.size())
        row = m_visible.isEmpty() ? -1 : qBound(0, row, int(m_visible.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged();
}

QVariant CachedTable::value(const QString &field) const
{
    const int f = fieldIndex(field);
    // While editing, reads come from the buffer, so they show changes not yet posted.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(f);
    if (m_current < 0)
        return QVariant();
    return m_rows[m_visible[m_current]].values[f];
}

QString CachedTable::text(const QString &field) const
{
    return valueText(value(field));
}

QVariant CachedTable::value(int row, const QString &field) const
{
    // Reads the cached row and never the edit buffer; an out-of-range row throws.
    return m_rows[cacheIndex(row)].values[fieldIndex(field)];
}

qint64 CachedTable::rowKey(int row) const
{
    // Returns 0, which is never a real key, for an out-of-range row.
    if (row < 0 || row >= m_visible.size())
        return 0;
    return m_rows[m_visible[row]].key;
}

int CachedTable::rowOfKey(qint64 key) const
{
    for (int i = 0; i < m_visible.size(); ++i)
        if (key != 0 && m_rows[m_visible[i]].key == key)
            return i;
    return -1;
}

QString CachedTable::valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // Booleans render as True or False rather than QVariant's lowercase text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

void CachedTable::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void CachedTable::edit()
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    if (m_state != State::Browse)
        return;
    if (m_current < 0) {
        // Editing an empty dataset starts a new row, as typing into an empty grid does.
        append();
        return;
    }
    // The buffer starts as a copy of the row, so reads show the row unchanged until setValue.
    m_buffer = m_rows[m_visible[m_current]].values;
    m_modified = false;
    setState(State::Edit);
}

void CachedTable::setValue(const QString &field, const QVariant &value)
{
    const int f = fieldIndex(field);
    // Setting a value in Browse starts an edit, or an insert when there is no current row.
    if (m_state == State::Browse)
        edit();
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    m_buffer[f] = value;
    // Values set by onNewRecord do not count as a change, so a new row the user never touched is
    // still dropped when setCurrentRow leaves it.
    if (!m_inNewRecord)
        m_modified = true;
    if (m_current >= 0) {
        const int column = m_visibleColumns.indexOf(f);
        // Hidden fields still change the buffer but repaint nothing.
        if (column >= 0)
            emit dataChanged(index(m_current, column), index(m_current, column));
    }
}

void CachedTable::append()
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    // A pending edit is posted first, so only one row is ever held in the buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    Row row;
    row.status = RowStatus::Inserted;
    row.key = ++m_lastKey;
    row.values.resize(m_fields.size());
    // A detail row takes the master value, so it stays visible under the filter.
    if (m_masterField >= 0)
        row.values[m_masterField] = m_masterValue;
    const int at = m_visible.size();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    m_visible.append(m_rows.size() - 1);
    endInsertRows();
    m_current = at;
    m_buffer = row.values;
    m_modified = false;
    setState(State::Insert);
    if (onNewRecord) {
        m_inNewRecord = true;
        try {
            onNewRecord();
        } catch (...) {
            // m_inNewRecord is cleared even when the callback throws; otherwise every later
            // setValue would leave the row unmodified.
            m_inNewRecord = false;
            throw;
        }
        m_inNewRecord = false;
    }
    emit currentRowChanged();
}

void CachedTable::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    // beforePost runs before anything changes, so if it throws, the row stays in Edit or Insert
    // with its buffer intact.
    if (beforePost)
        beforePost();
    Row &row = m_rows[m_visible[m_current]];
    row.values = m_buffer;
    // An Inserted row keeps that status, so applyUpdates still writes it with INSERT.
    if (row.status == RowStatus::Unchanged)
        row.status = RowStatus::Modified;
    m_buffer.clear();
    m_modified = false;
    setState(State::Browse);
    // A detail row whose master field changed may leave the visible rows.
    if (!rowVisible(row)) {
        beginResetModel();
        rebuildVisible();
        // Keeps the same row number, clamped to the last row, once the posted row has left the
        // view.
        m_current = m_visible.isEmpty() ? -1 : qMin(m_current, int(m_visible.size()) - 1);
        endResetModel();
        emit currentRowChanged();
    } else {
        emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
    }
}

void CachedTable::cancel()
{
    if (m_state == State::Insert) {
        const int at = m_current;
        const int cached = m_visible[at];
        beginRemoveRows(QModelIndex(), at, at);
        // A new row exists only in the cache, so it is removed outright, and the visible map is
        // rebuilt because later cache indexes shift down.
        m_rows.remove(cached);
        rebuildVisible();
        endRemoveRows();
        m_buffer.clear();
        m_modified = false;
        m_current = m_visible.isEmpty() ? -1 : qMin(at, int(m_visible.size()) - 1);
        setState(State::Browse);
        emit currentRowChanged();
    } else if (m_state == State::Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(State::Browse);
        emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
        emit currentRowChanged();
    }
}

void CachedTable::deleteCurrent()
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // An edit is dropped, not posted, before its row is deleted.
    if (m_state == State::Edit)
        cancel();
    const int at = m_current;
    const int cached = cacheIndex(at);
    beginRemoveRows(QModelIndex(), at, at);
    // A row never written is removed; a stored row is only marked, so that applyUpdates can delete
    // it by rowid.
    if (m_rows[cached].status == RowStatus::Inserted)
        m_rows.remove(cached);
    else
        m_rows[cached].status = RowStatus::Deleted;
    rebuildVisible();
    endRemoveRows();
    m_current = m_visible.isEmpty() ? -1 : qMin(at, int(m_visible.size()) - 1);
    emit currentRowChanged();
}

bool CachedTable::hasPendingUpdates() const
{
    // A row being inserted is in the cache already, but only its post makes it a change.
    const int inserting = m_state == State::Insert ? m_visible[m_current] : -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].status != RowStatus::Unchanged && i != inserting)
            return true;
    return false;
}

void CachedTable::applyUpdates()
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    if (m_state == State::Edit || m_state == State::Insert)
        post();

    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction())
        throw WriteRefused(databaseMessage(db.lastError()), databaseMessage(db.lastError()));

    QStringList names, marks, sets;
    for (const Field &f : m_fields) {
        names << QLatin1Char('"') + f.name + QLatin1Char('"');
        marks << QStringLiteral("?");
        sets << QLatin1Char('"') + f.name + QStringLiteral("\" = ?");
    }
    const QString insertSql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                  .arg(m_table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    const QString updateSql = QStringLiteral("UPDATE \"%1\" SET %2 WHERE rowid = ?")
                                  .arg(m_table, sets.join(QLatin1String(", ")));
    const QString deleteSql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(m_table);

    // The rowids of inserted rows, by cache index, are held aside until commit, so a rollback
    // leaves the cache untouched.
    QVector<qint64> newIds(m_rows.size(), 0);
    try {
        for (int i = 0; i < m_rows.size(); ++i) {
            const Row &row = m_rows[i];
            QSqlQuery query(db);
            switch (row.status) {
            case RowStatus::Unchanged:
                continue;
            case RowStatus::Deleted:
                // A row without a rowid has nothing in the file to delete.
                if (row.rowid == 0)
                    continue;
                query.prepare(deleteSql);
                query.addBindValue(row.rowid);
                break;
            case RowStatus::Inserted:
                query.prepare(insertSql);
                for (int f = 0; f < m_fields.size(); ++f)
                    query.addBindValue(toDatabase(row.values[f], m_fields[f].type));
                break;
            case RowStatus::Modified:
                query.prepare(updateSql);
                for (int f = 0; f < m_fields.size(); ++f)
                    query.addBindValue(toDatabase(row.values[f], m_fields[f].type));
                // The rowid binds last, for the WHERE clause.
                query.addBindValue(row.rowid);
                break;
            }
            if (!query.exec())
                throw WriteRefused(QStringLiteral("Table %1 was not saved (%2); nothing was written and "
                                                  "your changes are kept.")
                                       .arg(m_table, databaseMessage(query.lastError())),
                                   databaseMessage(query.lastError()));
            if (row.status == RowStatus::Inserted)
                newIds[i] = query.lastInsertId().toLongLong();
        }
        if (!db.commit())
            throw WriteRefused(databaseMessage(db.lastError()), databaseMessage(db.lastError()));
    } catch (...) {
        // Any failure, the commit's included, rolls the whole transaction back and rethrows with
        // the cache and statuses as they were.
        db.rollback();
        throw;
    }

    // Written: the cache now matches the file.
    QVector<Row> kept;
    // Deleted rows go, inserted ones take their new rowid, and every kept row becomes Unchanged.
    for (int i = 0; i < m_rows.size(); ++i) {
        Row row = m_rows[i];
        if (row.status == RowStatus::Deleted)
            continue;
        if (row.status == RowStatus::Inserted)
            row.rowid = newIds[i];
        row.status = RowStatus::Unchanged;
        kept.append(row);
    }
    const int current = m_current;
    beginResetModel();
    m_rows = kept;
    rebuildVisible();
    // The current row keeps its number, clamped to the rows that remain.
    m_current = m_visible.isEmpty() ? -1 : qBound(0, current, int(m_visible.size()) - 1);
    endResetModel();
    emit currentRowChanged();
}

void CachedTable::cancelUpdates()
{
    const QVariant master = m_masterValue;
    const int masterField = m_masterField;
    // Setting Browse directly drops any edit without a signal; open then reads the table again and
    // clears the buffer.
    m_state = State::Browse;
    open();
    if (masterField >= 0)
        setMasterFilter(m_fields[masterField].name, master);
}

CachedTable::Saved CachedTable::saved() const
{
    // A copy of the rows with their statuses and the current row, for restore to put back.
    return {m_rows, m_current};
}

void CachedTable::restore(const Saved &saved)
{
    if (m_state == State::Inactive)
        throw QuenloError(QStringLiteral("Dataset not open"));
    beginResetModel();
    m_rows = saved.rows;
    m_buffer.clear();
    m_modified = false;
    rebuildVisible();
    // The saved current row is clamped, since the filter may now show fewer rows.
    m_current = m_visible.isEmpty() ? -1 : qBound(0, saved.current, int(m_visible.size()) - 1);
    endResetModel();
    // The state becomes Browse even if the table was editing, because the buffer was just cleared.
    setState(State::Browse);
    emit currentRowChanged();
}

int CachedTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_visible.size();
}

int CachedTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_visibleColumns.size();
}

QVariant CachedTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size() || index.column() >= m_visibleColumns.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const int f = m_visibleColumns[index.column()];
    // The current row under edit shows its buffer, so the grid follows setValue before post.
    const bool buffered = (m_state == State::Edit || m_state == State::Insert) && index.row() == m_current;
    const QVariant v = buffered ? m_buffer.value(f) : m_rows[m_visible[index.row()]].values[f];
    return valueText(v);
}

QVariant CachedTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_visibleColumns.size())
            return QVariant();
        const Field &f = m_fields[m_visibleColumns[section]];
        return f.label.isEmpty() ? f.name : f.label;
    }
    // Only the current row gets a marker: * while inserting, ✎ while editing, ▶ otherwise; other
    // rows show an empty header.
    if (m_current != section)
        return QString();
    switch (m_state) {
    case State::Insert: return QStringLiteral("*");
    case State::Edit: return QStringLiteral("✎");
    default: return QStringLiteral("▶");
    }
}

Qt::ItemFlags CachedTable::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable: grid cells are read-only, and values change through setValue.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
