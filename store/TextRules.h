#pragma once

#include <QString>

// The text without the characters for which `dropped(QChar)` holds at either end.
template<typename Dropped>
QString trimmedWhere(const QString &text, Dropped dropped)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && dropped(text.at(begin)))
        ++begin;
    while (end > begin && dropped(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The text with every character of code 32 and below (blanks and control characters) removed
// from both ends: how the forum pages and the account fields count blanks.
inline QString trimBlanks(const QString &text)
{
    return trimmedWhere(text, [](QChar c) { return c.unicode() <= 32; });
}

// Equal as whole strings when the letters A to Z are taken without case; every other
// character, non-ASCII letters too, must match exactly. Forum links and user names compare
// this way.
inline bool equalIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (fold(a.at(i).unicode()) != fold(b.at(i).unicode()))
            return false;
    return true;
}
