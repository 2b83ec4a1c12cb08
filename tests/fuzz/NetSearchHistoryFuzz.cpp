// nsearch.dat, the query history: whatever it holds, at most ten one-line
// queries, the last ones of the file, which the history file written
// again gives back unchanged.
#include "netsearch/NetSearchRules.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;
namespace ns = kvnetsearch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = kvfuzz::bytes(data, size);
    const QStringList history = ns::ParseHistory(bytes);
    check(history.size() <= ns::HistorySize, "at most ten queries");
    for (const QString &query : history)
        check(!query.contains(u'\n'), "a query is one line");
    check(ns::ParseHistory(ns::HistoryText(history)) == history,
          "the history written again reads back the same");

    // The history with one more query keeps the newest ten, cleaned.
    const QString typed = QString::fromUtf8(bytes.left(64));
    const QString query = ns::CleanQuery(typed);
    check(!query.contains(u'\n') && !query.contains(u'\r') && !query.startsWith(u' ') &&
              !query.endsWith(u' '),
          "a cleaned query is one line without outer blanks");
    const QStringList longer = ns::ParseHistory(ns::HistoryText(history + QStringList{query}));
    check(longer.size() == std::min<qsizetype>(history.size() + 1, ns::HistorySize) && longer.last() == query,
          "a new query is the newest of at most ten");
    return 0;
}
