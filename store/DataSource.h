#pragma once

#include <QObject>
#include <QString>

class CachedTable;

// Connects the accounts to the controls and to the detail dataset: the detail follows the
// current row of the master, showing only its rows whose detail field equals the master
// field of the current row.
class DataSource : public QObject
{
    Q_OBJECT

public:
    explicit DataSource(CachedTable *dataSet, QObject *parent = nullptr);

    CachedTable *dataSet() const { return m_dataSet; }
    void linkDetail(CachedTable *detail, const QString &masterField, const QString &detailField);
    // Sets the detail's filter from the master's current row.
    void syncDetail();

private:
    CachedTable *m_dataSet;
    CachedTable *m_detail = nullptr;
    QString m_masterField;
    QString m_detailField;
};
