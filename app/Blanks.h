#pragma once
// Stored text is padded with blanks (code 32) only, so trimming removes
// blanks alone: a tab or line break inside a field is part of the value.

#include <QString>

namespace kv {

inline QString trimBlanks(const QString &text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace kv
