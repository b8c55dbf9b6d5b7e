#pragma once

#include <QList>
#include <QString>

class QWidget;

// Every message box of Quenlo goes through here, so that tests can see what would have been
// shown and answer questions in advance instead of blocking on a modal box.
namespace MessageBox {

enum class Kind { Error, Information, Question, SaveQuestion };

// What the user answered: OK (Save for a save question), Discard, or Cancel (also a box closed
// without an answer).
enum class Answer { Ok, Discard, Cancel };

struct Shown
{
    Kind kind;
    QString caption;
    QString text;
};

// The application's error box (caption: the application's title).
void showError(QWidget *parent, const QString &text);
// A plain notice with an OK button.
void showInformation(QWidget *parent, const QString &text);
// A question with OK and Cancel; true on OK.
bool confirm(QWidget *parent, const QString &text, const QString &caption);
// A question whether to save changes before going on, answered 保存, 不保存 or 取消 (Save,
// Discard, Cancel).
Answer askToSave(QWidget *parent, const QString &text, const QString &caption);

// The desktop is ending Quenlo (a quit by a signal at logout, shutdown or Ctrl+C): nobody will
// answer a box, and an open one would hold up the end of the session. While on, no box is shown
// or recorded: an error's text goes to standard error as writeToStandardError() writes it, a
// notice is dropped, and a question is answered Cancel, as a box closed without an answer.
void setUnattended(bool on);

// One line "quenlo: <text>" on standard error, flushed at once.
void writeToStandardError(const QString &text);

// Testing: boxes are recorded instead of shown; questions take the queued answers (OK when
// none is queued).
void setTestMode(bool on);
void setNextAnswer(bool ok);
void setNextAnswer(Answer answer);
QList<Shown> takeShown();

} // namespace MessageBox
