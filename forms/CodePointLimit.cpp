/*
 * Limits a line edit to a count of code points by rewriting its text in validate(): lone surrogate
 * halves are dropped, and any excess is cut from just before the cursor, then from the end.
 */
#include "forms/CodePointLimit.h"

#include <QLineEdit>
#include <QStringList>

CodePointLimit::CodePointLimit(int most, QObject *parent) : QValidator(parent), m_most(most) {}

QValidator::State CodePointLimit::validate(QString &input, int &pos) const
{
    QStringList points;
    qsizetype beforeCursor = 0;  // code points that end at or before the cursor
    for (qsizetype i = 0; i < input.size();) {
        const QChar c = input.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < input.size() && input.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        if (pair || !c.isSurrogate()) {
            points << input.mid(i, units);
            if (i + units <= pos)
                ++beforeCursor;
        }
        i += units;
    }
    qsizetype excess = points.size() - m_most;
    if (excess > 0) {
        // Example: most 3 and "abcde" with the cursor at 5 removes "de" and leaves the cursor at
        // 3; with the cursor at 1, "a" goes first, then "e" from the end.
        const qsizetype typed = qMin(excess, beforeCursor);
        points.remove(beforeCursor - typed, typed);
        beforeCursor -= typed;
        excess -= typed;
        points.remove(points.size() - excess, excess);
    }
    const QString kept = points.join(QString());
    if (kept != input) {
        input = kept;
        // The cursor goes back into UTF-16 units: the length of the kept points before it.
        pos = int(points.mid(0, beforeCursor).join(QString()).size());
    }
    return Acceptable;
}

void CodePointLimit::apply(QLineEdit *box, int most)
{
    box->setValidator(new CodePointLimit(most, box));
}
