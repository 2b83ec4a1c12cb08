// Folder specs and special-folder items: whatever the text, the parts
// are well formed, agree between the two readers, and read back the same
// from their canonical spelling.
#include "app/Blanks.h"
#include "app/FolderSpec.h"
#include "platform/SpecialFolderNames.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>

using kvfuzz::check;

// The text goes through both readers, parseFolderSpec and parseSpecialItem, which are checked
// against each other; non-specs and special specs return early, so the folder and pattern checks
// run only for plain folder specs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(kvfuzz::bytes(data, size));
    const kv::FolderSpec spec = kv::parseFolderSpec(text);
    const kv::SpecialItem item = kv::parseSpecialItem(text);

    // Blanks are trimmed first and the prefix ignores case, so "  csidl_personal" counts as
    // special but "x CSIDL_" does not.
    check(item.isSpecial == kv::trimBlanks(text).startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive),
          "a special text is one that begins with CSIDL_");
    check(!item.hasItem || item.isSpecial, "only special texts name items");
    check(!item.special.contains(u'/') && !item.special.contains(u'\\') &&
              kv::trimBlanks(item.special) == item.special,
          "the special name holds no separator and no outer blanks");
    // Packed means the options carry neither a space nor a backslash.
    check(!item.options.contains(u' ') && !item.options.contains(u'\\'), "item options are packed");

    // A text that is no spec must leave every part empty, so callers can test isSpec alone.
    if (!spec.isSpec) {
        check(!spec.isSpecial && spec.folder.isEmpty() && spec.pattern.isEmpty() && spec.special.isEmpty(),
              "a text that is no spec has no parts");
        return 0;
    }
    // The documented letters X U S E, and "-" or "_" for plain names.
    check(std::all_of(spec.options.begin(), spec.options.end(),
                      [](QChar c) { return QStringLiteral("XUSE-_").contains(c.toUpper()); }),
          "options are option letters only");
    // For a special spec the item reader must also see a special name, with no item and the same
    // name and options.
    if (spec.isSpecial) {
        check(item.isSpecial && !item.hasItem && item.special == spec.special && item.options == spec.options,
              "both readers agree on a special folder");
        check(spec.special.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive),
              "special specs begin CSIDL_");
        // The canonical spelling is name, slash, options, e.g. "CSIDL_X/U"; it must read back to
        // the same parts.
        const kv::FolderSpec again = kv::parseFolderSpec(spec.special + u'/' + spec.options);
        check(again.isSpecial && again.special == spec.special && again.options == spec.options,
              "a special spec reads back from its canonical spelling");
        const std::optional<int> number = kv::specialFolderNumber(spec.special);
        // Only names that specialFolderNumber knows are compared; for those, both tables must give
        // the same number.
        check(!number || platform::csidl::numberOf(spec.special) == number, "one table gives the numbers");
        return 0;
    }
    // "/" is the only folder allowed to end with a slash.
    check(spec.folder.startsWith(u'/') && (spec.folder == QLatin1String("/") || !spec.folder.endsWith(u'/')),
          "the folder is absolute without a trailing slash");
    check((spec.pattern.contains(u'*') || spec.pattern.contains(u'?')) && !spec.pattern.contains(u'/'),
          "the pattern is one component with a wildcard");
    const kv::FolderSpec again = kv::parseFolderSpec(spec.folder + u'/' + spec.pattern + u'/' + spec.options);
    check(again.isSpec && !again.isSpecial && again.folder == spec.folder && again.pattern == spec.pattern &&
              again.options == spec.options,
          "a spec reads back from its canonical spelling");
    return 0;
}
