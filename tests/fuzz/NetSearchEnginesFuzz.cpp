// netsrch.ini, the engine list: whatever it holds, every engine reads
// back the same from the list written plainly again, and a query put into
// an engine's address template gives a web address holding the query
// encoded to address-safe characters only.
#include "netsearch/NetSearchRules.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>

using kvfuzz::check;
namespace ns = kvnetsearch;

namespace {

bool addressSafe(const QString &encoded) {
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == u'%') {
            if (i + 2 >= encoded.size() || !QStringLiteral("0123456789ABCDEF").contains(encoded[i + 1]) ||
                !QStringLiteral("0123456789ABCDEF").contains(encoded[i + 2]))
                return false;
            i += 2;
        } else if (!(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                     QStringLiteral("*-.+").contains(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = kvfuzz::bytes(data, size);
    const QList<ns::Engine> engines = ns::ParseEngines(bytes);
    check(engines.size() <= bytes.count('\n') + 1, "no more engines than lines");

    QByteArray again;
    for (const ns::Engine &e : engines) {
        check(!e.name.contains(u'\n') && !e.urlTemplate.contains(u'\n'), "names and templates are one line");
        again += "NAME=" + e.name.toUtf8() + "\r\n" +
                 (e.urlTemplate.isEmpty() ? QByteArray() : "URL=" + e.urlTemplate.toUtf8()) + "\r\n";

        // The engine's own name serves as a query of any characters.
        const QString encoded = ns::EncodeQuery(ns::CleanQuery(e.name));
        check(addressSafe(encoded), "an encoded query holds address-safe characters only");
        if (const std::optional<QString> address = ns::SearchAddress(e.urlTemplate, encoded)) {
            check(address->startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                      address->startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
                  "a search address is a web address");
            check(address->contains(encoded), "the address holds the encoded query");
        }
    }
    const QList<ns::Engine> reread = ns::ParseEngines(again);
    check(reread.size() == engines.size(), "the engines written again read back as many");
    for (qsizetype i = 0; i < engines.size(); ++i)
        check(reread[i].name == engines[i].name && reread[i].urlTemplate == engines[i].urlTemplate,
              "each engine reads back the same");
    return 0;
}
