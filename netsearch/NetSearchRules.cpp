#include "netsearch/NetSearchRules.h"

#include "app/Blanks.h"
#include "app/Korvane2_web.h"

#include <QStringDecoder>

namespace kvnetsearch {
namespace {

// The text's lines without their line ends; a final line end starts no
// further line. UTF-8, or Latin-1 when the text is no valid UTF-8 (a file
// written by an editor in a legacy code page).
QStringList decodeLines(const QByteArray &text) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(text);
    if (utf8.hasError())
        decoded = QString::fromLatin1(text);
    QStringList out = decoded.split(u'\n');
    if (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    for (QString &line : out)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return out;
}

// Printable ASCII characters that an address carries as themselves.
bool keptAsIs(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'*' ||
           c == u'-' || c == u'.';
}

void appendEscaped(QString &out, const QByteArray &bytes) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        out += u'%';
        out += QLatin1Char(hex[b >> 4]);
        out += QLatin1Char(hex[b & 15]);
    }
}

} // namespace

QList<Engine> ParseEngines(const QByteArray &text) {
    QStringList rows;
    for (const QString &line : decodeLines(text))
        rows.append(kv::trimBlanks(line));
    QList<Engine> engines;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].left(5).toUpper() != QStringLiteral("NAME="))
            continue;
        Engine engine{rows[i].mid(5), {}};
        // The next line is the engine's address line, whatever it holds.
        if (++i < rows.size() && rows[i].left(4).toUpper() == QStringLiteral("URL="))
            engine.urlTemplate = rows[i].mid(4);
        engines.append(engine);
    }
    return engines;
}

QString CleanQuery(const QString &typed) {
    QString query = typed;
    query.remove(u'\r');
    query.remove(u'\n');
    return kv::trimBlanks(query);
}

QString EncodeQuery(const QString &query) {
    QString out;
    out.reserve(query.size() * 3);
    // Whole code points, so that a character beyond the basic plane gives
    // the four bytes of its UTF-8 form.
    for (const char32_t c : query.toUcs4()) {
        if (c == U' ')
            out += u'+';
        else if (c < 0x80 && keptAsIs(char16_t(c)))
            out += QChar(char16_t(c));
        else
            appendEscaped(out, QString::fromUcs4(&c, 1).toUtf8());
    }
    return out;
}

std::optional<QString> SearchAddress(const QString &urlTemplate, const QString &encodedQuery) {
    const qsizetype open = urlTemplate.indexOf(u'[');
    const qsizetype close = urlTemplate.indexOf(u']');
    if (open < 0 || close < open)
        return std::nullopt;
    const QString prefix = urlTemplate.left(open);
    if (!Korvane2::IsWebAddress(prefix))
        return std::nullopt;
    return prefix + encodedQuery + urlTemplate.mid(close + 1);
}

QStringList ParseHistory(const QByteArray &text) {
    QStringList history;
    for (const QString &line : decodeLines(text)) {
        if (history.size() == HistorySize)
            history.removeFirst();
        history.append(line);
    }
    return history;
}

QStringList MergeHistory(const QStringList &stored, const QStringList &added) {
    QStringList history = stored;
    for (const QString &query : added) {
        if (history.contains(query))
            continue;
        if (history.size() >= HistorySize)
            history.removeFirst();
        history.append(query);
    }
    while (history.size() > HistorySize)
        history.removeFirst();
    return history;
}

QByteArray HistoryText(const QStringList &history) {
    QByteArray text;
    for (const QString &query : history)
        text += query.toUtf8() + "\r\n";
    return text;
}

} // namespace kvnetsearch
