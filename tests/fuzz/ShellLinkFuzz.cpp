// Link files: whatever bytes a link file holds, a link read from it is
// written and read back unchanged; and a link made of any texts reads
// back as it was saved.
#include "Shelldll/mShellLink.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;
using mShellLink::LinkData;

namespace {

// What a link keeps: a link to a virtual folder only its location; the
// icon index only beside an icon file.
LinkData kept(LinkData link) {
    if (!link.Location.isEmpty()) {
        LinkData folder;
        folder.Location = link.Location;
        folder.ShowCmd = link.ShowCmd;
        return folder;
    }
    if (link.IconFile.isEmpty())
        link.IconIndex = 0;
    return link;
}

bool same(const LinkData &a, const LinkData &b) {
    return a.Target == b.Target && a.WorkDir == b.WorkDir && a.Arguments == b.Arguments &&
           a.IconFile == b.IconFile && a.IconIndex == b.IconIndex && a.ShowCmd == b.ShowCmd &&
           a.Location == b.Location;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = kvfuzz::bytes(data, size);
    const QString file = kvfuzz::programFolder().path(QStringLiteral("ShellLink/Fuzz.lnk"));

    // The reader on the raw bytes.
    if (const std::optional<LinkData> read = mShellLink::fromDesktopEntry(bytes)) {
        check(!read->Target.isEmpty() || !read->Location.isEmpty(), "a link has a target or a location");
        const std::optional<QByteArray> written = mShellLink::toDesktopEntry(*read, QStringLiteral("Fuzz"));
        check(written.has_value(), "a link read can be written");
        const std::optional<LinkData> again = mShellLink::fromDesktopEntry(*written);
        check(again && same(*again, kept(*read)), "a link read, written and read again is unchanged");
    }

    // A link of any texts (NUL separates them), saved and loaded.
    const QList<QByteArray> parts = bytes.split('\0');
    const auto text = [&](int i) { return QString::fromUtf8(parts.value(i)); };
    LinkData link;
    link.Target = text(0);
    link.WorkDir = text(1);
    link.Arguments = text(2);
    link.IconFile = text(3);
    link.Location = text(4);
    link.IconIndex = int32_t(qHash(parts.value(5)));
    link.ShowCmd = int32_t(parts.value(6).size());
    const bool saved = mShellLink::saveLink(file, link);
    check(saved == (!link.Target.isEmpty() || !link.Location.isEmpty()),
          "a link with a target or location saves");
    if (saved) {
        const std::optional<LinkData> loaded = mShellLink::loadLink(file);
        check(loaded && same(*loaded, kept(link)), "a saved link loads as it was saved");
        QFile::remove(file);
    }
    return 0;
}
