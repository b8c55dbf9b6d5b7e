#pragma once

#include <QListWidget>

// The threads with news and the failed logins of the watch pass, one entry each. An entry
// carries the address that a double click opens; a failed login's entry has none.
class NewRepliesList : public QListWidget
{
    Q_OBJECT

public:
    explicit NewRepliesList(QWidget *parent = nullptr);

    // Listed once: a text already there (letter case ignored) is not added again.
    void addReply(const QString &Text, const QString &URL);
    // Repeats are listed again.
    void addFailure(const QString &Text);
    // Whether an entry has this address, ASCII letter case ignored.
    bool listsAddress(const QString &URL) const;
    // The address of the first selected entry (empty for a failed login); false when nothing
    // is selected.
    bool selectedAddress(QString &URL) const;
    void removeSelected();
};
