/*
 * Keeps each entry's address in the item's Qt::UserRole data, which is the one role that matching,
 * reading and opening use. A failure entry sets no data, so its address reads back empty and never
 * matches a non-empty address.
 */
#include "forms/NewRepliesList.h"

#include "store/TextRules.h"

namespace {

constexpr int urlRole = Qt::UserRole;

QString entryUrl(const QListWidgetItem *item)
{
    return item->data(urlRole).toString();
}

} // namespace

NewRepliesList::NewRepliesList(QWidget *parent) : QListWidget(parent) {}

void NewRepliesList::addReply(const QString &Text, const QString &URL)
{
    // Compares the new text against every listed entry, failure entries included, so a reply whose
    // text equals a listed failure is also skipped.
    for (int i = 0; i < count(); ++i)
        if (QString::compare(item(i)->text(), Text, Qt::CaseInsensitive) == 0)
            return;
    auto *entry = new QListWidgetItem(Text);
    entry->setData(urlRole, URL);
    addItem(entry);
}

void NewRepliesList::addFailure(const QString &Text)
{
    addItem(Text);
}

bool NewRepliesList::listsAddress(const QString &URL) const
{
    if (URL.isEmpty())
        return false;  // an entry without an address never matches
    for (int i = 0; i < count(); ++i)
        if (equalIgnoringAsciiCase(entryUrl(item(i)), URL))
            return true;
    return false;
}

bool NewRepliesList::selectedAddress(QString &URL) const
{
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    URL = entryUrl(selected.first());
    return true;
}

void NewRepliesList::removeSelected()
{
    const QList<QListWidgetItem *> selected = selectedItems();
    // Deleting the item also takes it out of the list. Only the first selected entry goes, even
    // when several are selected.
    if (!selected.isEmpty())
        delete selected.first();
}
