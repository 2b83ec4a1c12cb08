// Menu files: any bytes read as records that fit their fields, agree with
// the record count and the one-record reader, and survive a rewrite.
#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;

namespace {

// Each of the three text fields must have no outer space, and its UTF-8 form may take at most
// three bytes per unit of width; a width of 10 allows 30 bytes.
bool trimmedAndFitting(const kv::MenuRecord &r) {
    for (const auto &[text, width] :
         {std::pair{&r.FileTitle, kv::TitleWidth}, std::pair{&r.FileName, kv::NameWidth},
          std::pair{&r.FileExe, kv::ExeWidth}})
        if (text->startsWith(u' ') || text->endsWith(u' ') || text->toUtf8().size() > 3 * width)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    const QString file = folder.path(QStringLiteral("Menus/BMENU001.MNU"));
    const QString copy = folder.path(QStringLiteral("Menus/BMENU002.MNU"));
    // The input becomes the first menu file, and the second name takes the rewrite, both under the
    // shared Menus/ folder.
    folder.write(QStringLiteral("Menus/BMENU001.MNU"), kvfuzz::bytes(data, size));

    const QVector<kv::MenuRecord> records = kv::readRecords(file);
    // The count from recordCount must match what the bulk reader returns.
    check(records.size() == kv::recordCount(file), "readRecords gives recordCount records");
    // Records are numbered from 1, so readRecord(file, 1) is records[0].
    for (int n = 1; n <= records.size(); ++n) {
        const std::optional<kv::MenuRecord> one = kv::readRecord(file, n);
        check(one && one->FileTitle == records[n - 1].FileTitle && one->FileName == records[n - 1].FileName &&
                  one->FileExe == records[n - 1].FileExe,
              "readRecord(n) is the n-th of readRecords");
        check(trimmedAndFitting(records[n - 1]),
              "fields are trimmed and no wider than their bytes decode to");
    }
    // Asking for one past the last record must give no record.
    check(!kv::readRecord(file, int(records.size()) + 1), "no record past the end");

    // Written back, the records read as written; a second rewrite changes
    // nothing more (the first may only cut fields to their widths).
    check(kv::writeRecords(copy, records), "the records can be written");
    const QVector<kv::MenuRecord> once = kv::readRecords(copy);
    check(once.size() == records.size(), "a rewrite keeps the record count");
    // Each record takes a fixed RecordSize bytes, so three records make a file of exactly three
    // times RecordSize.
    check(platform::fs::size(copy) == qint64(records.size()) * kv::RecordSize, "records are 570 bytes each");
    for (const kv::MenuRecord &r : once)
        check(kv::fitsField(r.FileTitle, kv::TitleWidth) && kv::fitsField(r.FileName, kv::NameWidth) &&
                  kv::fitsField(r.FileExe, kv::ExeWidth),
              "rewritten fields fit their widths");
    // The second rewrite starts from the first rewrite's records, so any further change shows that
    // cutting to width is not settled after one pass.
    check(kv::writeRecords(copy, once), "the rewritten records can be written");
    const QVector<kv::MenuRecord> twice = kv::readRecords(copy);
    // The comparison goes field by field over the three text fields.
    for (qsizetype i = 0; i < once.size(); ++i)
        check(twice[i].FileTitle == once[i].FileTitle && twice[i].FileName == once[i].FileName &&
                  twice[i].FileExe == once[i].FileExe,
              "a second rewrite changes nothing");
    // Both files are removed because the program folder is kept for every input.
    platform::fs::remove(file);
    platform::fs::remove(copy);
    return 0;
}
