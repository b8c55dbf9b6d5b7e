#pragma once

#include <QStringList>
#include <QTreeWidget>

// A report-style list with a check box on every item, grid lines, whole-row and multiple
// selection. Its items are kept in caption order as a load adds them; when header sorting is
// switched on, a click on a column header orders the items by that column (letter case
// ignored), a second click on the same header in descending order.
//
// Each item carries, beside every cell's text, the link found in that cell (linkRole); the
// first cell's link is the item's thread link and is present only when the listing gave one.
class CheckListView : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr int linkRole = Qt::UserRole + 1;

    explicit CheckListView(QWidget *parent = nullptr);

    // The list starts without columns; the first load that reads a listing makes them and
    // they stay for the life of the list.
    bool hasColumns() const { return m_hasColumns; }
    void makeColumns(const QStringList &captions);

    // A click on a header orders the items by that column.
    void setHeaderSorting(bool on);

    // Orders the items by their captions, ascending, and forgets a header sort.
    void sortByCaption();
    void sortBy(int column, Qt::SortOrder order);

    static bool hasThreadLink(const QTreeWidgetItem *item);
    static QString threadLink(const QTreeWidgetItem *item);
    static QString cellLink(const QTreeWidgetItem *item, int column);

    // Texts compared as the lists order them: letter case ignored, then exact.
    static bool textLess(const QString &a, const QString &b);

signals:
    // A left double click anywhere on the list, on an item or not.
    void doubleClickedAnywhere();

private:
    void headerClicked(int section);

    bool m_hasColumns = false;
    bool m_headerSorting = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
