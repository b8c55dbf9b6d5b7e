#include "store/DataSource.h"

#include "store/CachedTable.h"

DataSource::DataSource(CachedTable *dataSet, QObject *parent) : QObject(parent), m_dataSet(dataSet)
{
    connect(m_dataSet, &CachedTable::currentRowChanged, this, &DataSource::syncDetail);
    connect(m_dataSet, &CachedTable::stateChanged, this, &DataSource::syncDetail);
}

void DataSource::linkDetail(CachedTable *detail, const QString &masterField, const QString &detailField)
{
    m_detail = detail;
    m_masterField = masterField;
    m_detailField = detailField;
    syncDetail();
}

void DataSource::syncDetail()
{
    if (!m_detail || !m_detail->isActive())
        return;
    // The detail follows the stored value: what is being typed takes effect on post. With no
    // account, or a new one not yet posted, the key is null and the detail shows no row.
    QVariant key(QMetaType::fromType<QString>());
    if (m_dataSet->isActive() && m_dataSet->currentRow() >= 0) {
        const QVariant stored = m_dataSet->value(m_dataSet->currentRow(), m_masterField);
        if (stored.isValid() && !stored.isNull())
            key = CachedTable::valueText(stored);
    }
    m_detail->setMasterFilter(m_detailField, key);
}
