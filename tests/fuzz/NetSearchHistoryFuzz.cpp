// The Net Search history file: any bytes give at most ten queries, each
// one line; written and read again, they are the same.
#include "netsearch/NetSearchRules.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;
using namespace kvnetsearch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList history = ParseHistory(kvfuzz::bytes(data, size));
    check(history.size() <= HistorySize, "at most ten queries");
    for (const QString &query : history)
        check(!query.contains(u'\n'), "a query is one line");
    check(ParseHistory(HistoryText(history)) == history, "a written history reads back the same");
    return 0;
}
