#include "forms/TfrmTopicModal.h"

#include "store/TextRules.h"

#include "browser/core/BrowserUtils.h"
#include "forms/Guard.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

TfrmTopicModal *frmTopicModal = nullptr;


TfrmTopicModal::TfrmTopicModal(QListWidget *Replies, QWidget *parent) : QDialog(parent), m_replies(Replies)
{
    setObjectName(QStringLiteral("frmTopicModal"));
    setWindowTitle(QStringLiteral("常用回贴"));
    resize(444, 273);

    memModal = new QPlainTextEdit(this);
    memModal->setObjectName(QStringLiteral("memModal"));
    memModal->setMinimumSize(409, 185);
    memModal->setTabChangesFocus(true);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);  // Enter in the memo is a line break, not OK

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memModal, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connectGuarded(btnOK, &QPushButton::clicked, this, &TfrmTopicModal::btnOKClick);
}

void TfrmTopicModal::setReply(const QString &Text)
{
    // The memo keeps its lines apart itself; CR LF would leave a stray CR on every line.
    memModal->setPlainText(DecodeCRLF(Text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

QString TfrmTopicModal::memoText() const
{
    // The raw text keeps non-breaking spaces, which toPlainText() would turn into spaces.
    QString text = memModal->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return text;
}

void TfrmTopicModal::btnOKClick()
{
    const QString text = memoText();
    if (!trimBlanks(text).isEmpty()) {
        const QString escaped = EncodeCRLF(text);
        const QList<QListWidgetItem *> selected = m_replies->selectedItems();
        if (selected.isEmpty())
            m_replies->addItem(escaped);
        else
            selected.first()->setText(escaped);
    }
    accept();
}
