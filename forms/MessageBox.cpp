#include "forms/MessageBox.h"

#include "resources/Texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QQueue>

#include <cstdio>

namespace MessageBox {
namespace {
bool g_testMode = false;
bool g_unattended = false;
QList<Shown> g_shown;
QQueue<Answer> g_answers;

// The one place that shows a box: in test mode it is recorded instead and a question takes
// the next queued answer (OK when none is queued). Unattended, nothing is shown or recorded.
Answer present(QWidget *parent, Kind kind, const QString &caption, const QString &text)
{
    if (g_unattended) {
        if (kind == Kind::Error)
            writeToStandardError(text);
        return Answer::Cancel;
    }
    if (g_testMode) {
        g_shown.append({kind, caption, text});
        return g_answers.isEmpty() ? Answer::Ok : g_answers.dequeue();
    }
    switch (kind) {
    case Kind::Error:
        QMessageBox::critical(parent, caption, text);
        return Answer::Ok;
    case Kind::Information:
        QMessageBox::information(parent, caption, text);
        return Answer::Ok;
    case Kind::Question:
        return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel)
                == QMessageBox::Ok
            ? Answer::Ok
            : Answer::Cancel;
    case Kind::SaveQuestion: {
        // The answers read in the question's language: without a translation loaded the
        // standard buttons say Save, Discard and Cancel whatever the user's language.
        QMessageBox box(QMessageBox::Question, caption, text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Save);
        box.button(QMessageBox::Save)->setText(Texts::saveAnswer());
        box.button(QMessageBox::Discard)->setText(Texts::discardAnswer());
        box.button(QMessageBox::Cancel)->setText(Texts::cancelAnswer());
        switch (box.exec()) {
        case QMessageBox::Save: return Answer::Ok;
        case QMessageBox::Discard: return Answer::Discard;
        default: return Answer::Cancel;  // Cancel, Escape, the close box, or the loop ended under it
        }
    }
    }
    return Answer::Cancel;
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
    return present(parent, Kind::Question, caption, text) == Answer::Ok;
}

Answer askToSave(QWidget *parent, const QString &text, const QString &caption)
{
    return present(parent, Kind::SaveQuestion, caption, text);
}

void setUnattended(bool on) { g_unattended = on; }

void writeToStandardError(const QString &text)
{
    std::fprintf(stderr, "quenlo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void setTestMode(bool on)
{
    g_testMode = on;
    g_shown.clear();
    g_answers.clear();
}

void setNextAnswer(bool ok) { setNextAnswer(ok ? Answer::Ok : Answer::Cancel); }
void setNextAnswer(Answer answer) { g_answers.enqueue(answer); }

QList<Shown> takeShown()
{
    QList<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

} // namespace MessageBox
