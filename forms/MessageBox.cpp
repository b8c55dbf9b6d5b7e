#include "forms/MessageBox.h"

#include "resources/Texts.h"

#include <QMessageBox>
#include <QQueue>

namespace MessageBox {
namespace {
bool g_testMode = false;
QList<Shown> g_shown;
QQueue<bool> g_answers;

// The one place that shows a box: in test mode it is recorded instead and a question takes
// the next queued answer (OK when none is queued).
bool present(QWidget *parent, Kind kind, const QString &caption, const QString &text)
{
    if (g_testMode) {
        g_shown.append({kind, caption, text});
        return g_answers.isEmpty() ? true : g_answers.dequeue();
    }
    switch (kind) {
    case Kind::Error:
        QMessageBox::critical(parent, caption, text);
        return true;
    case Kind::Information:
        QMessageBox::information(parent, caption, text);
        return true;
    case Kind::Question:
        return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
            == QMessageBox::Ok;
    }
    return false;
}
} // namespace

void showError(QWidget *parent, const QString &text)
{
    present(parent, Kind::Error, Texts::appCaption(), text);
}

void showInformation(QWidget *parent, const QString &text)
{
    present(parent, Kind::Information, Texts::appCaption(), text);
}

bool confirm(QWidget *parent, const QString &text, const QString &caption)
{
    return present(parent, Kind::Question, caption, text);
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
