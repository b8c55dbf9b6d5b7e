#pragma once

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The common-reply editor: one modal window per use. OK stores the memo's text, escaped, into
// the common-replies list: appended when no reply is selected, else in place of the selected
// one. There is no cancel button; closing the window any other way changes nothing.
class TfrmTopicModal : public QDialog
{
    Q_OBJECT

public:
    TfrmTopicModal(QListWidget *Replies, QWidget *parent);

    // Shows `Text` (an escaped reply) as lines in the memo.
    void setReply(const QString &Text);
    // The memo's whole text, its lines joined by CR LF, no line break after the last one.
    QString memoText() const;

    void btnOKClick();

    QPlainTextEdit *memModal;
    QPushButton *btnOK;

private:
    QListWidget *m_replies;
};

// The editor while it is open, null otherwise.
extern TfrmTopicModal *frmTopicModal;
