// The shell-link library's registration store (servers.conf): whatever
// bytes the store holds, it reads as well-formed sections; written and read
// again they are the same; a registration written into it reads back as
// written and keeps every other section; a removal takes only its own.
#include "Shelldll/KvShellAbi.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QFile>

using kvcom::detail::StoreSection;
using kvfuzz::check;

namespace {

// True only when the first section has an empty header (the lines before any header) and each
// later header is a trimmed, bracketed, single line of at least two characters; no section line
// may be blank, span lines, end in a carriage return or begin with a byte-order mark. An empty
// list fails.
bool wellFormed(const QList<StoreSection> &sections) {
    if (sections.isEmpty() || !sections.first().header.isEmpty())
        return false;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QString &h = sections[i].header;
        if (i > 0 && (h.size() < 2 || h != h.trimmed() || !h.startsWith(u'[') || !h.endsWith(u']') ||
                      h.contains(u'\n')))
            return false;
        for (const QString &line : sections[i].lines)
            if (line.trimmed().isEmpty() || line.contains(u'\n') || line.endsWith(u'\r') ||
                line.startsWith(QChar(0xFEFF)))
                return false;
    }
    return true;
}

// The sections that are not of `clsid`.
QList<StoreSection> others(QList<StoreSection> sections, const kvcom::Guid &clsid) {
    // The list is taken by value, so dropping the sections that sameClass matches leaves the
    // caller's list alone; comparing the results before and after a write shows that nothing else
    // moved.
    sections.removeIf([&](const StoreSection &s) { return kvcom::detail::sameClass(s, clsid); });
    return sections;
}

// Truncate drops whatever the previous input left, and a short write fails the check, so the
// reader never meets a partly written store.
void writeStoreFile(const QByteArray &bytes) {
    QFile f(kvcom::registrationStorePath());
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
          "the store can be set up");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The store lives in the config home: a private one for this process.
    static const bool privateConfig = [] {
        const QString config = kvfuzz::programFolder().path(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        return QDir().mkpath(kvcom::registrationFolder());
    }();
    check(privateConfig, "a private config home");
    const QByteArray input = kvfuzz::bytes(data, size);
    writeStoreFile(input);

    // The reader.
    const std::optional<QList<StoreSection>> read = kvcom::detail::readStore();
    // An input longer than StoreReadLimit must be refused whole, not read in part; the file is
    // removed so the next input starts from nothing.
    check(read.has_value() == (input.size() <= kvcom::StoreReadLimit), "a store within its limit is read");
    if (!read) {
        QFile::remove(kvcom::registrationStorePath());
        return 0;
    }
    check(wellFormed(*read), "sections are well formed");
    check(kvcom::detail::parseStore(kvcom::detail::storeText(*read)) == *read,
          "a store read, written and read again is unchanged");

    // A registration of a class the store names, if any, else of another.
    kvcom::Guid clsid = *kvcom::parseGuid(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    for (const StoreSection &s : *read)
        if (const auto g =
                s.header.size() > 2 ? kvcom::parseGuid(s.header.mid(1, s.header.size() - 2)) : std::nullopt) {
            clsid = *g;
            break;
        }
    // Part 0 is left unused; a missing part gives an empty string, since value(i) returns an empty
    // byte array beyond the end.
    const QList<QByteArray> parts = input.split('\0');
    const auto value = [&](int i) { return QString::fromUtf8(parts.value(i)); };
    kvcom::ClassRegistration r;
    r.Clsid = clsid;
    r.ProgId = value(1);
    r.InprocServer = value(2);
    r.TypeLib = value(3);
    r.TypeLibVersion = value(4);
    r.Interface = value(5);
    // A value holding a CR or LF must make writeRegistration refuse; every other set of values
    // must be written.
    bool oneLine = true;
    for (const QString *v : {&r.ProgId, &r.InprocServer, &r.TypeLib, &r.TypeLibVersion, &r.Interface})
        oneLine = oneLine && !v->contains(u'\n') && !v->contains(u'\r');
    const bool written = kvcom::writeRegistration(r);
    check(written == oneLine, "a registration of one-line values is written");
    if (written) {
        const std::optional<kvcom::ClassRegistration> found = kvcom::findRegistration(clsid);
        // The values read back equal the trimmed inputs, so outer blanks are not kept.
        check(found && found->ProgId == r.ProgId.trimmed() &&
                  found->InprocServer == r.InprocServer.trimmed() && found->TypeLib == r.TypeLib.trimmed() &&
                  found->TypeLibVersion == r.TypeLibVersion.trimmed() &&
                  found->Interface == r.Interface.trimmed(),
              "a registration reads back as written");
        const std::optional<QList<StoreSection>> after = kvcom::detail::readStore();
        check(after && wellFormed(*after), "the written store is well formed");
        check(others(*after, clsid) == others(*read, clsid), "every other section is kept");

        // The removal runs only after a successful write, so a section for clsid is there to
        // remove.
        check(kvcom::removeRegistration(clsid), "a registration is removed");
        check(!kvcom::findRegistration(clsid), "a removed registration is gone");
        const std::optional<QList<StoreSection>> removed = kvcom::detail::readStore();
        check(removed && others(*removed, clsid) == others(*read, clsid), "a removal keeps the others");
    }
    QFile::remove(kvcom::registrationStorePath());
    return 0;
}
