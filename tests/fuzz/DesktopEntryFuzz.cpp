// Desktop entries: whatever the bytes, the [Desktop Entry] table has sound
// keys, ignores every other group, only adds or refines keys through the
// user's locales, and reads the same from a file as from the bytes.
#include "platform/DesktopEntryFile.h"
#include "tests/fuzz/FuzzSupport.h"

using kvfuzz::check;
namespace de = platform::desktopentry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = kvfuzz::bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    const QStringList locales = {QStringLiteral("de_DE@euro"), QStringLiteral("de_DE"), QStringLiteral("de")};
    const QHash<QString, QString> plain = de::parse(bytes, {});
    const QHash<QString, QString> localized = de::parse(bytes, locales);

    for (auto it = localized.begin(); it != localized.end(); ++it) {
        check(!it.key().isEmpty() && !it.key().contains(u'='), "keys are non-empty and hold no '='");
        check(it.value() == plain.value(it.key()) || text.contains(it.key() + u'['),
              "a value differs by locale only for a key given with a locale");
    }
    for (auto it = plain.begin(); it != plain.end(); ++it)
        check(localized.contains(it.key()), "a locale never drops a key");

    const QByteArray withOtherGroup = bytes + "\n[Other Group]\nName=other\nType=Link\nName[de]=x\n";
    check(de::parse(withOtherGroup, locales) == localized, "other groups are ignored");

    kvtest::ProgramFolder &folder = kvfuzz::programFolder();
    folder.write(QStringLiteral("entry.desktop"), bytes);
    check(de::read(folder.path(QStringLiteral("entry.desktop"))) == de::parse(bytes),
          "a file reads as its bytes");

    // The menus' rule answers for any table without failing.
    (void)de::shownInMenus(localized, {QStringLiteral("GNOME")});
    (void)de::startsWithEntryGroup(bytes);
    return 0;
}
