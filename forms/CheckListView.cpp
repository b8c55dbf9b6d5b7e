/*
 * Shows a tree widget as a flat, multi-column list that sorts itself. Header clicks reorder the
 * items through sortBy, which takes every item out, sorts it and puts it back, keeping the
 * selection and the current item. Each cell may carry a link under linkRole, with the thread link
 * in column 0. Left double clicks anywhere are passed on as doubleClickedAnywhere.
 */
#include "forms/CheckListView.h"

#include "forms/ListDoubleClicks.h"

#include <QHeaderView>

#include <algorithm>

CheckListView::CheckListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // the order is ours: see sortBy()
    // Tree views draw no grid of their own; cell borders stand in for the grid lines.
    setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                                 "border-bottom: 1px solid #d8d8d8; }"));
    setHeaderHidden(true);
    setColumnCount(1);
    setHeaderLabels({QString()});
    // Headers stay unclickable until setHeaderSorting turns sorting on.
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, &CheckListView::headerClicked);
    // The left button; the list's own reaction (a Shift double click extends the selection) comes
    // first.
    connect(ListDoubleClicks::watch(this, Qt::LeftButton, ListDoubleClicks::Reaction::ListFirst),
            &ListDoubleClicks::doubleClicked, this, &CheckListView::doubleClickedAnywhere);
}

void CheckListView::makeColumns(const QStringList &captions)
{
    // Columns are made once: a later call, or an empty caption list, leaves the columns as they
    // are.
    if (m_hasColumns || captions.isEmpty())
        return;
    setColumnCount(captions.size());
    setHeaderLabels(captions);
    setHeaderHidden(false);
    m_hasColumns = true;
}

void CheckListView::setHeaderSorting(bool on)
{
    m_headerSorting = on;
    header()->setSectionsClickable(on);
    header()->setSortIndicatorShown(on);
    // Section -1 shows no indicator, so each switch clears the order shown.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void CheckListView::headerClicked(int section)
{
    if (!m_headerSorting || section < 0)
        return;
    // A first click sorts ascending, a click on the same header again turns the order round.
    const Qt::SortOrder order = (section == m_sortColumn && m_sortOrder == Qt::AscendingOrder)
        ? Qt::DescendingOrder
        : Qt::AscendingOrder;
    sortBy(section, order);
    m_sortColumn = section;
    m_sortOrder = order;
    header()->setSortIndicator(section, order);
}

void CheckListView::sortByCaption()
{
    sortBy(0, Qt::AscendingOrder);
    // Section -1 matches no header, so a later click on column 0 sorts it ascending rather than
    // turning the order round.
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    if (m_headerSorting)
        header()->setSortIndicator(-1, Qt::AscendingOrder);
}

bool CheckListView::textLess(const QString &a, const QString &b)
{
    const int folded = a.compare(b, Qt::CaseInsensitive);
    // Case is ignored first, and exact code units decide only between texts equal without it:
    // "abc" and "Abc" fold equal, then "Abc" comes first since 'A' (65) is below 'a' (97).
    return folded != 0 ? folded < 0 : a < b;
}

void CheckListView::sortBy(int column, Qt::SortOrder order)
{
    QTreeWidgetItem *current = currentItem();
    QList<QTreeWidgetItem *> items;
    // The selection and the current item are read before the items leave the tree, because taking
    // them out drops both.
    QList<QTreeWidgetItem *> selected = selectedItems();
    while (topLevelItemCount() > 0)
        items.append(takeTopLevelItem(0));
    // A stable sort keeps rows with equal text in their previous order, in both directions,
    // because descending swaps the arguments rather than reversing the result.
    std::stable_sort(items.begin(), items.end(), [column, order](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        return order == Qt::AscendingOrder ? textLess(a->text(column), b->text(column))
                                           : textLess(b->text(column), a->text(column));
    });
    addTopLevelItems(items);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

bool CheckListView::hasThreadLink(const QTreeWidgetItem *item)
{
    return !threadLink(item).isEmpty();
}

QString CheckListView::threadLink(const QTreeWidgetItem *item)
{
    return cellLink(item, 0);
}

QString CheckListView::cellLink(const QTreeWidgetItem *item, int column)
{
    // A null item gives an empty link, so hasThreadLink reads it as having no link.
    return item ? item->data(column, linkRole).toString() : QString();
}
