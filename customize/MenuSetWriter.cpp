/*
 * Turns a MenuSet into a staged plan: a fresh name and encoded bytes for each menu button and each
 * single button, plus the removal of every other menu file in the folder that is not kept. The
 * plan goes to kv::staged::commit. The answer is built from the plan and the basis, not read back
 * from disk. Running out of names is checked by unnamedKind, for the message, and again by
 * writeMenuSet before it plans anything.
 */
#include "customize/MenuSetWriter.h"

#include "platform/FileSeam.h"
#include "platform/KvError.h"

namespace fs = platform::fs;

namespace kvcust {

namespace {

QByteArray fileBytes(const QVector<kv::MenuRecord> &records) {
    QByteArray bytes;
    // Room for RecordSize bytes is reserved per record before the encoded records are appended.
    bytes.reserve(qsizetype(records.size()) * kv::RecordSize);
    for (const kv::MenuRecord &record : records)
        bytes += kv::encodeRecord(record);
    return bytes;
}

} // namespace

QString unnamedKind(const MenuSet &set) {
    // Menu files are checked first, so when both kinds run out of names, the message names menu
    // files.
    if (!kv::newMenuFileNames(int(set.MenuButtons.size()), kv::MnuExt, set.KeptFiles))
        return kv::MnuExt;
    if (!kv::newMenuFileNames(int(set.SingleButtons.size()), kv::BtnExt, set.KeptFiles))
        return kv::BtnExt;
    return {};
}

QString nameLimitMessage(const MenuSet &set) {
    const QString kind = unnamedKind(set);
    if (kind.isEmpty())
        return {};
    // Counts the basis files of that kind that this save replaces. Extensions match ignoring case,
    // while kept names must match exactly. Without a basis the count is 0. For example, three
    // files of the kind, one of them kept, give 2.
    int replaced = 0;
    if (set.Basis)
        for (auto it = set.Basis->files.cbegin(); it != set.Basis->files.cend(); ++it)
            if (it.key().endsWith(u'.' + kind, Qt::CaseInsensitive) &&
                !set.KeptFiles.contains(it.key(), Qt::CaseSensitive))
                ++replaced;
    return kv::menuFileLimitMessage(kind, kv::menuFileRoom(kind, replaced, set.KeptFiles));
}

std::optional<kv::staged::ReadSet> writeMenuSet(const QString &menusDir, const MenuSet &set) {
    const QStringList &kept = set.KeptFiles;
    kv::staged::Plan plan;
    plan.backup = true;
    plan.basis = set.Basis;
    const std::optional<QStringList> mnuNamed =
        kv::newMenuFileNames(int(set.MenuButtons.size()), kv::MnuExt, kept);
    const std::optional<QStringList> btnNamed =
        kv::newMenuFileNames(int(set.SingleButtons.size()), kv::BtnExt, kept);
    if (!mnuNamed || !btnNamed)
        throw platform::KvError(platform::err::BadFileName, nameLimitMessage(set));
    const QStringList &mnuNames = *mnuNamed, &btnNames = *btnNamed;
    for (int i = 0; i < mnuNames.size(); ++i) {
        // Names pair with buttons by position. A menu file holds the button as record 1, followed
        // by its items.
        const MenuButtonFile &button = set.MenuButtons[i];
        plan.files << kv::staged::NewFile{mnuNames[i],
                                          fileBytes(QVector<kv::MenuRecord>{button.Button} + button.Items)};
    }
    for (int i = 0; i < btnNames.size(); ++i)
        plan.files << kv::staged::NewFile{btnNames[i], fileBytes({set.SingleButtons[i]})};
    // Every other menu file leaves the set, into the backup.
    for (const QString &pattern : {QStringLiteral("*.mnu"), QStringLiteral("*.btn")})
        for (const QString &name : fs::list(menusDir, pattern))
            if (!kept.contains(name, Qt::CaseSensitive) && !mnuNames.contains(name) &&
                !btnNames.contains(name))
                plan.removed << name;

    kv::staged::Failure failure;
    if (!kv::staged::commit(menusDir, plan, &failure)) {
        // failure.changed means the files differ from the basis. The caller then gets nothing
        // back, and any other failure becomes a KvError carrying the file and reason.
        if (failure.changed)
            return std::nullopt;
        platform::KvError e(platform::err::PathFileAccessError,
                            platform::errorDescription(platform::err::PathFileAccessError));
        e.File = failure.file;
        e.Reason = failure.reason;
        throw e;
    }
    kv::staged::ReadSet written;
    written.patterns = {QStringLiteral("*.mnu"), QStringLiteral("*.btn")};
    // The new files carry the bytes just planned. Kept files take their bytes from the basis, or
    // nullopt when there is no basis.
    for (const kv::staged::NewFile &file : plan.files)
        written.files.insert(file.name, file.bytes);
    for (const QString &name : kept)
        written.files.insert(name, set.Basis ? set.Basis->files.value(name) : std::nullopt);
    return written;
}

} // namespace kvcust
