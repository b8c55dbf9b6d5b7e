#pragma once

#include <QPlainTextEdit>

class QDateTime;

// The log: one line per message, errors in red and the rest in blue, the newest line selected
// and scrolled into view.
class LogPane : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Beyond this many lines the oldest are dropped.
    static constexpr int lineLimit = 20000;

    explicit LogPane(QWidget *parent = nullptr);

    // The message, six spaces, then the short date and, unless it is midnight, the long time.
    static QString formatLine(const QString &Msg, const QDateTime &When);
    void addLine(const QString &Msg, bool IsError);
};
