#pragma once
// What a test reads back from a menu file: its records' titles in order.

#include "app/MenuRecord.h"

#include <QStringList>

namespace kvtest {

inline QStringList titlesOf(const QVector<kv::MenuRecord> &records) {
    QStringList out;
    for (const kv::MenuRecord &r : records)
        out << r.FileTitle;
    return out;
}

inline QStringList titlesOf(const QString &path) { return titlesOf(kv::readRecords(path)); }

} // namespace kvtest
