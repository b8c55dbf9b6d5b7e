#pragma once

#include <QListWidget>
#include <QStringList>

// The common replies, one escaped reply per entry, from which the reply pass picks. Each is
// written and changed in its own editor window.
class CommonRepliesList : public QListWidget
{
    Q_OBJECT

public:
    explicit CommonRepliesList(QWidget *parent = nullptr);

    QStringList texts() const;
    void setTexts(const QStringList &Texts);
    // The editor on the selected reply, or on a new one when none is selected; modal over
    // `window`, which it is centred on. True when the replies changed.
    bool openEditor(QWidget *window);
    // Deletes the selected reply without asking, and leaves nothing selected. True when one
    // was deleted.
    bool removeSelected();
};
