#include "forms/LogPane.h"

#include <QDateTime>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The locale's long time format without the time-zone name that Qt's long formats carry
// ("HH:mm:ss t", "t HH:mm:ss"): on every line of a local log it is only noise.
QString longTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    return result.simplified();
}

} // namespace

LogPane::LogPane(QWidget *parent) : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Keeps appending quick and memory bounded in a run of weeks: the oldest lines go first.
    // This also switches off the undo history, which would grow with every line.
    setMaximumBlockCount(lineLimit);
}

QString LogPane::formatLine(const QString &Msg, const QDateTime &When)
{
    const QLocale locale;
    QString stamp = locale.toString(When.date(), QLocale::ShortFormat);
    const QTime time = When.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        stamp += QLatin1Char(' ') + locale.toString(time, longTimeFormat(locale));
    return Msg + QLatin1String("      ") + stamp;
}

void LogPane::addLine(const QString &Msg, bool IsError)
{
    const QString line = formatLine(Msg, QDateTime::currentDateTime());
    const QColor colour = IsError ? QColor(255, 0, 0) : QColor(0, 0, 255);
    QTextCharFormat format;
    format.setForeground(colour);

    // The newest line stays selected; while the pane has no focus that selection is drawn
    // in the line's own colour on the plain background, so the user sees the line red or blue
    // rather than in the selection colours.
    QPalette colours = palette();
    if (colours.color(QPalette::Inactive, QPalette::HighlightedText) != colour) {
        colours.setBrush(QPalette::Inactive, QPalette::Highlight, colours.brush(QPalette::Inactive, QPalette::Base));
        colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colour);
        setPalette(colours);
    }

    QTextDocument *lines = document();
    QTextCursor cursor(lines);
    cursor.movePosition(QTextCursor::End);
    if (!lines->isEmpty())
        cursor.insertBlock(cursor.blockFormat(), format);
    else
        cursor.setBlockCharFormat(format);
    cursor.insertText(line, format);
    // Positions of the document, not of screen rows, so a wrapped line is selected whole;
    // taken from the block after the insertion, since the line limit may have dropped the
    // oldest line and shifted every position.
    const QTextBlock block = cursor.block();
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}
