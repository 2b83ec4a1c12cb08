#include "platform/ShownName.h"

namespace platform {
namespace {

bool hidden(QChar c) {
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

QString hex(char16_t code, qsizetype digits) {
    return QString::number(code, 16).toUpper().rightJustified(digits, u'0');
}

QString escaped(QStringView part) {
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

} // namespace

QString shownName(const QString &name) {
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

} // namespace platform
