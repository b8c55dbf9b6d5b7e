#pragma once

#include <QLineEdit>

#include <optional>

// A box that takes at most so many characters, counted in code points: an emoji or a rare
// character outside the Basic Multilingual Plane counts once, and is never cut in half. A
// maximum length on the box itself would count UTF-16 units and keep the lone first half of a
// pasted emoji; and a box whose maximum length is set anew forgets its undo history.
//
// What is typed, pasted, dropped or committed by an input method is cut as a maximum length
// cuts it: what does not fit is dropped from the end of what came in, and a lone half of a code
// point wherever it is. The rest goes in as one ordinary edit, which Ctrl+Z takes back whole;
// an input of which nothing fits changes nothing and reports nothing. Text that the program
// sets is cut to the limit as well.
class LimitedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    LimitedLineEdit(int most, QWidget *parent);

protected:
    bool event(QEvent *event) override;

private:
    void putRefused();

    // An input that would have gone beyond the limit, as the box held it for a moment: its
    // text and cursor. The box has taken its earlier state back since.
    struct Refused
    {
        QString text;
        int cursor;
    };

    int m_most;
    std::optional<Refused> m_refused;
    bool m_putting = false;
};
