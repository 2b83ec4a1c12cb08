// The Net Search engine list: any bytes give engines whose names and
// templates are single lines, each engine taking two lines, that read back
// the same from the list written plainly again; a query (the same bytes)
// encodes to an address that adds nothing but letters, digits, "*-.+" and
// "%XX" to the template's text, and only a web template gives an address
// at all.
#include "netsearch/NetSearchRules.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QRegularExpression>

using kvfuzz::check;
using namespace kvnetsearch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = kvfuzz::bytes(data, size);
    const QList<Engine> engines = ParseEngines(input);
    check(engines.size() <= (input.count('\n') + 2) / 2, "a name and its address line take two lines");

    const QString query = CleanQuery(QString::fromUtf8(input));
    check(!query.contains(u'\n') && !query.contains(u'\r'), "a query is one line");
    const QString encoded = EncodeQuery(query);
    static const QRegularExpression safe(QStringLiteral("^([A-Za-z0-9*.+-]|%[0-9A-F]{2})*$"));
    check(safe.match(encoded).hasMatch(), "an encoded query holds only safe characters");

    QByteArray again;
    for (const Engine &e : engines) {
        check(!e.name.contains(u'\n') && !e.urlTemplate.contains(u'\n'),
              "names and templates are single lines");
        again += "NAME=" + e.name.toUtf8() + "\r\n" +
                 (e.urlTemplate.isEmpty() ? QByteArray() : "URL=" + e.urlTemplate.toUtf8()) + "\r\n";
        const auto address = SearchAddress(e.urlTemplate, encoded);
        if (!address)
            continue;
        check(address->startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                  address->startsWith(QStringLiteral("https://"), Qt::CaseInsensitive),
              "an address is a web address");
        const qsizetype open = e.urlTemplate.indexOf(u'['), close = e.urlTemplate.indexOf(u']');
        check(*address == e.urlTemplate.left(open) + encoded + e.urlTemplate.mid(close + 1),
              "the query stands in place of the first bracketed span");
    }
    const QList<Engine> reread = ParseEngines(again);
    check(reread.size() == engines.size(), "the engines written again read back as many");
    for (qsizetype i = 0; i < engines.size(); ++i)
        check(reread[i].name == engines[i].name && reread[i].urlTemplate == engines[i].urlTemplate,
              "each engine reads back the same");
    return 0;
}
