#pragma once
// How a report names a file whose name came from outside (a record on
// disk, a listing, a drop): in a bounded form, so that no name can make a
// message box too long to lay out, and with its control and formatting
// characters shown escaped, so that no name can break or reorder the
// lines of the report it stands in. Header-only, so that the shell
// libraries, which link little or nothing of the program, show names the
// same way.

#include <QString>

namespace platform {

/// The longest name shown whole, in characters; a longer one keeps its
/// start and its end (where a path keeps its file name) around "…".
constexpr qsizetype ShownNameLength = 160;

namespace shownname_detail {

inline bool hidden(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

inline QString hex(char16_t code, qsizetype digits) {
    return QString::number(code, 16).toUpper().rightJustified(digits, u'0');
}

inline QString escaped(QStringView part) {
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        if (!hidden(c))
            out += c;
        else if (c.unicode() <= 0xff)
            out += QStringLiteral("\\x") + hex(c.unicode(), 2);
        else
            out += QStringLiteral("\\u") + hex(c.unicode(), 4);
    }
    return out;
}

} // namespace shownname_detail

/// `name` as a report shows it: at most ShownNameLength characters of it,
/// each control, formatting, line or paragraph separator character written
/// as "\xHH" (or "\uHHHH" above 0xFF).
inline QString shownName(const QString &name) {
    using namespace shownname_detail;
    if (name.size() <= ShownNameLength)
        return escaped(name);
    // Cut between characters, never inside a surrogate pair.
    qsizetype head = ShownNameLength / 2 - 1;
    qsizetype tail = ShownNameLength - 1 - head;
    if (name.at(head - 1).isHighSurrogate())
        --head;
    if (name.at(name.size() - tail).isLowSurrogate())
        --tail;
    return escaped(QStringView(name).left(head)) + QChar(0x2026) + escaped(QStringView(name).right(tail));
}

/// `reason`, said right after a report has named `file`: a reason that
/// begins with that same name (the rule's reasons name the file at fault,
/// which is often the file chosen) says "It" in its place, so the report
/// names the file once.
inline QString reasonAbout(const QString &file, const QString &reason) {
    const QString named = u'"' + shownName(file) + QStringLiteral("\" ");
    if (!file.isEmpty() && reason.startsWith(named))
        return QStringLiteral("It ") + reason.mid(named.size());
    return reason;
}

/// The one report of a file or address that a start did not open, with
/// the reason (its final full stop is the report's own).
inline QString notOpenedReport(const QString &what, const QString &reason) {
    QString why = reasonAbout(what, reason.trimmed());
    while (why.endsWith(u'.'))
        why.chop(1);
    return QStringLiteral("\"%1\" was not opened: %2.").arg(shownName(what), why);
}

/// The one report of a program chosen under Open With that did not start:
/// the file, the program as the choice showed it to the user (its name in
/// the list of programs, or the program file picked), and why, where that
/// is known.
inline QString notOpenedWithReport(const QString &file, const QString &program, const QString &reason = {}) {
    const QString notStarted = QStringLiteral("\"%1\" could not be started").arg(shownName(program));
    return notOpenedReport(file, reason.isEmpty()
                                     ? notStarted
                                     : notStarted + QStringLiteral(": ") + reasonAbout(program, reason));
}

} // namespace platform
