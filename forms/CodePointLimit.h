#pragma once

#include <QValidator>

class QLineEdit;

// A box that takes at most so many characters, counted in code points: an emoji or a rare
// character outside the Basic Multilingual Plane counts once, and is never cut in half. A
// maximum length on the box itself would count UTF-16 units, keep the lone first half of a
// pasted emoji, and store it as a broken character.
//
// What goes beyond the limit is dropped from what was just typed or pasted, which ends at the
// cursor, as with a maximum length; a lone half of a code point is dropped wherever it is.
class CodePointLimit : public QValidator
{
    Q_OBJECT

public:
    CodePointLimit(int most, QObject *parent);
    State validate(QString &input, int &pos) const override;

    // Gives `box` a limit of `most` code points.
    static void apply(QLineEdit *box, int most);

private:
    int m_most;
};
