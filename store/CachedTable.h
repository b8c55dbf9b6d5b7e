#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// One table of DB.mdb held in memory with its changes cached until the batch write.
//
// Behaves like a client-side dataset: a current row, a browse / edit / insert state with an
// edit buffer, posts that run a validation hook, and applyUpdates() that writes every cached
// insert, change and deletion in one transaction, all or nothing. A refused batch write keeps
// the whole cache as it was, so the user can mend the row and save again.
//
// A master filter (setMasterFilter) makes it a detail dataset: only rows whose field equals the
// master value are visible, and an appended row takes that value.
//
// As a model it shows the visible rows and the visible fields, titled with their display
// labels, and it cannot be edited through a view.
class CachedTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class FieldType { Text, SmallInt, Boolean };

    struct Field
    {
        QString name;
        FieldType type = FieldType::Text;
        int width = 0;        // most characters of a text field
        QString label;        // display label (grid title, validation messages)
        bool visible = true;  // shown in the grid
    };

    CachedTable(const QString &connectionName, const QString &table, const QVector<Field> &fields,
                QObject *parent = nullptr);

    // Reads every row of the table into the cache; throws QuenloError with the driver's message.
    void open();
    void close();
    bool isActive() const { return m_state != State::Inactive; }

    const QVector<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;  // throws QuenloError for an unknown field

    // Detail dataset: only rows whose `field` equals `value` are visible. A pending edit or insert
    // is posted first (may throw); setting the filter it already has does nothing. An invalid
    // value removes the filter; a valid null value (no master row) shows no row at all.
    void setMasterFilter(const QString &field, const QVariant &value);

    // Navigation over the visible rows. Moving posts a changed pending edit or insert first (an
    // unchanged one is cancelled, so an untouched new row vanishes); when that post is refused
    // the error is thrown and the current row stays.
    int recordCount() const;
    int currentRow() const { return m_current; }  // -1 when there is no row
    void setCurrentRow(int row);
    void first() { setCurrentRow(recordCount() > 0 ? 0 : -1); }

    // Field values of the current row, from the edit buffer while editing or inserting.
    QVariant value(const QString &field) const;
    // The value as stored, as text: empty for null, decimal digits for numbers, "True"/"False".
    QString text(const QString &field) const;
    // Field values of any visible row (as cached, not the edit buffer).
    QVariant value(int row, const QString &field) const;
    // A key that names a visible row for as long as it is cached, whatever rows come and go
    // around it, also across a batch write and a re-read; 0 for no row.
    qint64 rowKey(int row) const;
    // The visible row with that key, -1 when it is not (or no longer) there.
    int rowOfKey(qint64 key) const;

    State state() const { return m_state; }
    bool isModified() const { return m_modified; }

    // Starts an edit of the current row (nothing when already editing or inserting).
    void edit();
    // Sets a field of the current row, starting an edit when browsing; marks the row changed.
    void setValue(const QString &field, const QVariant &value);
    // Appends a new row at the end and enters the insert state; runs onNewRecord, whose values
    // do not count as a change.
    void append();
    // Runs beforePost (which throws to refuse) and puts the edit buffer into the cache.
    void post();
    // Discards the pending edit or insert.
    void cancel();
    // Deletes the current row into the cache; throws when there is no row.
    void deleteCurrent();

    // The batch write: one transaction for every cached change; throws QuenloError and keeps
    // the cache when the database refuses any of it.
    void applyUpdates();
    // Throws away every cached change and reads the table again.
    void cancelUpdates();
    // Posted changes (rows added, changed or deleted) that no batch write has taken yet; the
    // pending edit or insert is not one of them until it is posted.
    bool hasPendingUpdates() const;

    // The cache as it stands, to go back to without reading the table again (a re-read can
    // fail for the very reason that a write just failed). A pending edit or insert is not part
    // of it: restoring discards one.
    struct Saved;
    Saved saved() const;
    void restore(const Saved &saved);

    std::function<void()> beforePost;
    std::function<void()> onNewRecord;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString valueText(const QVariant &value);

signals:
    void currentRowChanged();
    void stateChanged();

private:
    enum class RowStatus { Unchanged, Inserted, Modified, Deleted };
    struct Row
    {
        qint64 rowid = 0;  // 0 for a row not yet in the file
        qint64 key = 0;
        QVector<QVariant> values;
        RowStatus status = RowStatus::Unchanged;
    };

    void rebuildVisible();
    bool rowVisible(const Row &row) const;
    int cacheIndex(int visibleRow) const;
    QVariant fromDatabase(const QVariant &v, FieldType type) const;
    QVariant toDatabase(const QVariant &v, FieldType type) const;
    void setState(State state);

    QString m_connectionName;
    QString m_table;
    QVector<Field> m_fields;
    QVector<int> m_visibleColumns;

    QVector<Row> m_rows;       // every cached row, deleted ones included until the batch write
    QVector<int> m_visible;    // indexes into m_rows of the visible rows, in order
    int m_current = -1;        // visible index
    State m_state = State::Inactive;
    QVector<QVariant> m_buffer;
    bool m_modified = false;
    bool m_inNewRecord = false;

    int m_masterField = -1;
    QVariant m_masterValue;
    qint64 m_lastKey = 0;
};

struct CachedTable::Saved
{
    QVector<CachedTable::Row> rows;
    int current = -1;
};
