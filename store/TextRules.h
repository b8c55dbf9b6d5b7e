#pragma once

#include <QString>

// The text with every character of code 32 and below (blanks and control characters) removed
// from both ends: how the forum pages and the account fields count blanks.
inline QString trimBlanks(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}
