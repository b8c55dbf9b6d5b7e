#include "forms/LimitedLineEdit.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QValidator>

#include <utility>

// How the limit works: a validator refuses every text beyond it, and QLineEdit then takes the
// refused edit back by itself: text, cursor, selection and undo history are as they were, and
// no change is reported. What fits of the refused input is then put in through insert(), the
// box's own editing, so that it lands on the undo stack like any other edit. (A validator that
// cuts the text instead makes QLineEdit replace its whole text, which empties the undo history
// and reports a change even when the cut text is the one the box had.)

namespace {

// `text` without the halves of code points that stand alone.
QString whole(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept.append(c);
            kept.append(text.at(++i));
        } else if (!c.isSurrogate()) {
            kept.append(c);
        }
    }
    return kept;
}

// The number of code points of `text`, which holds no lone half.
qsizetype codePoints(QStringView text)
{
    qsizetype count = text.size();
    for (const QChar c : text)
        if (c.isHighSurrogate())
            --count;
    return count;
}

// The first `most` code points of `text`, which holds no lone half.
QStringView firstCodePoints(QStringView text, qsizetype most)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; end < text.size() && taken < most; ++taken)
        end += text.at(end).isHighSurrogate() ? 2 : 1;
    return text.left(end);
}

class WithinLimit : public QValidator
{
public:
    WithinLimit(int most, QObject *parent) : QValidator(parent), m_most(most) {}

    State validate(QString &input, int &) const override
    {
        const QString kept = whole(input);
        return kept.size() == input.size() && codePoints(kept) <= m_most ? Acceptable : Invalid;
    }

private:
    int m_most;
};

// `then` is `now` with the units from `from` up to `to` replaced by `put`; neither end falls
// inside a surrogate pair.
struct Difference
{
    qsizetype from, to;
    QStringView put;
};

Difference difference(QStringView now, QStringView then)
{
    const qsizetype shorter = qMin(now.size(), then.size());
    qsizetype head = 0;
    while (head < shorter && now.at(head) == then.at(head))
        ++head;
    if (head > 0 && now.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && now.at(now.size() - 1 - tail) == then.at(then.size() - 1 - tail))
        ++tail;
    if (tail > 0 && now.at(now.size() - tail).isLowSurrogate())
        --tail;
    return {head, now.size() - tail, then.mid(head, then.size() - tail - head)};
}

} // namespace

LimitedLineEdit::LimitedLineEdit(int most, QWidget *parent) : QLineEdit(parent), m_most(most)
{
    setValidator(new WithinLimit(most, this));
    // Reported while the box still holds the refused text, just before it takes it back.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (m_putting)
            return;
        m_refused = Refused{text(), cursorPosition()};
        // Input from outside the box's own events (the context menu's Paste) is put in from
        // here; event() has done it already for everything else.
        QMetaObject::invokeMethod(this, &LimitedLineEdit::putRefused, Qt::QueuedConnection);
    });
    connect(this, &QLineEdit::textChanged, this, [this] {
        // The box has moved on: what it refused before no longer fits where it was.
        m_refused.reset();
        // Text the program sets is not refused, only cut: a value wider than the box (written
        // by another program) shows what fits.
        const QString shown = text();
        const QString kept = firstCodePoints(whole(shown), m_most).toString();
        if (kept != shown)
            setText(kept);
    });
}

bool LimitedLineEdit::event(QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete)
        return QLineEdit::event(event);
    const bool handled = QLineEdit::event(event);
    // Before the next event: keys that came in one batch with a paste then land behind it.
    putRefused();
    return handled;
}

void LimitedLineEdit::putRefused()
{
    if (!m_refused)
        return;
    const Refused refused = *std::exchange(m_refused, std::nullopt);
    const QString now = text();
    const QStringView then(refused.text);

    // The box stands as before the input: its selection, or its cursor, is what the input
    // replaced, and what came in ends at the refused text's cursor. Otherwise (an input method
    // that replaced text before the cursor) the input is whatever differs.
    qsizetype from = hasSelectedText() ? selectionStart() : cursorPosition();
    qsizetype to = hasSelectedText() ? selectionEnd() : from;
    QStringView came;
    if (refused.cursor >= from && then.left(from) == QStringView(now).left(from)
        && then.mid(refused.cursor) == QStringView(now).mid(to)) {
        came = then.mid(from, refused.cursor - from);
    } else {
        const Difference changed = difference(now, then);
        from = changed.from;
        to = changed.to;
        came = changed.put;
    }

    const qsizetype room = m_most - codePoints(now.left(from) + now.mid(to));
    const QString kept = firstCodePoints(whole(came), room).toString();
    if (kept.isEmpty() && from == to)
        return;  // nothing fits: nothing changes
    const QScopedValueRollback putting(m_putting, true);
    if (from == to) {
        if (hasSelectedText() || cursorPosition() != from)
            setCursorPosition(int(from));
    } else if (selectionStart() != from || selectionEnd() != to) {
        setSelection(int(from), int(to - from));
    }
    insert(kept);
}
