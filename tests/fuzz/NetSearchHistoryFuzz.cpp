// The Net Search history file: any bytes give at most ten queries, each
// one line; written and read again, they are the same; a new query is the
// newest of at most ten.
#include "netsearch/NetSearchRules.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;
using namespace kvnetsearch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = kvfuzz::bytes(data, size);
    const QStringList history = ParseHistory(input);
    check(history.size() <= HistorySize, "at most ten queries");
    for (const QString &query : history)
        check(!query.contains(u'\n'), "a query is one line");
    check(ParseHistory(HistoryText(history)) == history, "a written history reads back the same");

    const QString query = CleanQuery(QString::fromUtf8(input.left(64)));
    check(!query.contains(u'\n') && !query.contains(u'\r') && !query.startsWith(u' ') &&
              !query.endsWith(u' '),
          "a cleaned query is one line without outer blanks");
    const QStringList longer = ParseHistory(HistoryText(history + QStringList{query}));
    check(longer.size() == std::min<qsizetype>(history.size() + 1, HistorySize) && longer.last() == query,
          "a new query is the newest of at most ten");
    return 0;
}
