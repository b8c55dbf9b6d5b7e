/*
 * Pairs two auto-repeating arrow buttons with an optional QLineEdit. A click calls stepBy with +1
 * or -1, which reads the number the box shows, clamps it and writes the result back through
 * setPosition. The range and position live here and the box only mirrors them as text, so each
 * setter clamps again and rewrites the box.
 */
#include "forms/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

UpDown::UpDown(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    // Arrows alone say nothing to a screen reader.
    m_up->setAccessibleName(QStringLiteral("增加"));
    m_down->setAccessibleName(QStringLiteral("减少"));
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // NoFocus keeps the keyboard focus in the edit box while the arrows are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::setAssociate(QLineEdit *edit)
{
    m_edit = edit;
    if (m_edit)
        m_edit->setText(QString::number(m_position));
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses onto it, e.g. setRange(5, 2) gives [5, 5], and the
    // stored position is then clamped again.
    m_maximum = qMax(minimum, maximum);
    setPosition(m_position);
}

void UpDown::setPosition(int position)
{
    m_position = qBound(m_minimum, position, m_maximum);
    if (m_edit)
        m_edit->setText(QString::number(m_position));
}

void UpDown::stepBy(int steps)
{
    // Start from what the box shows, as the user may have typed a number.
    int from = m_position;
    if (m_edit) {
        bool ok = false;
        // Text that is not a whole number is ignored, and the step starts from the stored position
        // instead.
        const int typed = m_edit->text().trimmed().toInt(&ok);
        if (ok)
            from = qBound(m_minimum, typed, m_maximum);
    }
    setPosition(from + steps);
}
