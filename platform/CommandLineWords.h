#pragma once
// The words of a one-text command line, the one splitter the program and
// the shell-link library share (header-only, since that library links
// nothing of the program): blanks and tabs separate words; a pair of double
// quotes groups blanks into one word and is itself removed, so '""' is an
// empty word; an unclosed quote runs to the end of the text.

#include <QString>
#include <QStringList>

namespace platform {

/// The words of a command line, quotes removed.
inline QStringList splitCommandLine(const QString &commandLine) {
    QStringList words;
    QString word;
    bool inQuotes = false, inWord = false;
    for (const QChar c : commandLine) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            inWord = true;
        } else if ((c == u' ' || c == u'\t') && !inQuotes) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace platform
