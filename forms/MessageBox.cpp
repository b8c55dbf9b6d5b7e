#include "forms/MessageBox.h"

#include "resources/Texts.h"

#include <QMessageBox>
#include <QQueue>

namespace MessageBox {
namespace {
bool g_testMode = false;
QList<Shown> g_shown;
QQueue<bool> g_answers;

bool record(Kind kind, const QString &caption, const QString &text)
{
    g_shown.append({kind, caption, text});
    return g_answers.isEmpty() ? true : g_answers.dequeue();
}
} // namespace

void showError(QWidget *parent, const QString &text)
{
    if (g_testMode) {
        record(Kind::Error, Texts::appCaption(), text);
        return;
    }
    QMessageBox::critical(parent, Texts::appCaption(), text);
}

void showInformation(QWidget *parent, const QString &text)
{
    if (g_testMode) {
        record(Kind::Information, Texts::appCaption(), text);
        return;
    }
    QMessageBox::information(parent, Texts::appCaption(), text);
}

bool confirm(QWidget *parent, const QString &text, const QString &caption)
{
    if (g_testMode)
        return record(Kind::Question, caption, text);
    return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel)
        == QMessageBox::Ok;
}

void setTestMode(bool on)
{
    g_testMode = on;
    g_shown.clear();
    g_answers.clear();
}

void setNextAnswer(bool ok) { g_answers.enqueue(ok); }

QList<Shown> takeShown()
{
    QList<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

} // namespace MessageBox
