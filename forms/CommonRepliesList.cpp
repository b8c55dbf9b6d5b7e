#include "forms/CommonRepliesList.h"

#include "forms/TfrmTopicModal.h"

#include <memory>

CommonRepliesList::CommonRepliesList(QWidget *parent) : QListWidget(parent) {}

QStringList CommonRepliesList::texts() const
{
    QStringList all;
    for (int i = 0; i < count(); ++i)
        all << item(i)->text();
    return all;
}

void CommonRepliesList::setTexts(const QStringList &Texts)
{
    clear();
    addItems(Texts);
}

bool CommonRepliesList::openEditor(QWidget *window)
{
    const QStringList before = texts();
    // Freed with the window at the latest.
    std::unique_ptr<TfrmTopicModal> editor = std::make_unique<TfrmTopicModal>(this, window);
    frmTopicModal = editor.get();
    const QList<QListWidgetItem *> selected = selectedItems();
    if (!selected.isEmpty())
        editor->setReply(selected.first()->text());
    editor->exec();
    frmTopicModal = nullptr;
    return texts() != before;
}

bool CommonRepliesList::removeSelected()
{
    const QList<QListWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    delete selected.first();
    // The list would select the next reply, and deletion asks nothing: repeated clicks would
    // empty the list. Each deletion needs its own selection.
    setCurrentItem(nullptr);
    clearSelection();
    return true;
}
