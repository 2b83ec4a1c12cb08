// What another program's drag offers: whatever the bytes, every file is
// an absolute local path (taken, or left out when its name is no text), a
// web link is one line that starts with http:// or https://, the summary
// flags agree with the lists, and the action a
// drop is taken with is one the source offered and never a move.
//
// Input: byte 0 picks the format (text/uri-list, text/x-moz-url,
// _NETSCAPE_URL, text/plain), byte 1 the actions offered (copy 1, move 2,
// link 4), the rest is the data.
#include "app/DropData.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QMimeData>

using kvfuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    static const char *const formats[] = {"text/uri-list", "text/x-moz-url", "_NETSCAPE_URL", "text/plain"};
    const char *format = formats[data[0] % 4];
    const Qt::DropActions offered = Qt::DropActions(int(data[1] & 7));
    QMimeData mime;
    mime.setData(QString::fromLatin1(format), kvfuzz::bytes(data + 2, size - 2));

    const kv::DropData d = kv::readDropData(mime);
    for (const QString &f : d.files)
        check(f.startsWith(u'/') && !f.contains(QChar(0)), "a dropped file is an absolute local path");
    for (const QString &f : d.unreadable)
        check(f.startsWith(u'/') && !d.files.contains(f), "a file left out is a local path not taken");
    check(d.offersFiles == !(d.files.isEmpty() && d.unreadable.isEmpty()),
          "files are offered exactly when there are some, taken or left out");
    check(d.unsupported() == (!d.offersFiles && !d.offersText), "unsupported is neither files nor text");
    if (!d.link.isEmpty()) {
        check(d.link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                  d.link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
              "a web link starts with http:// or https://");
        check(!d.link.contains(u'\n') && !d.link.contains(u'\r'), "a web link is one line");
        check(d.link == d.link.trimmed(), "a web link has no outer blanks");
        check(d.offersText, "a web link counts as text");
    } else {
        check(d.linkTitle.isEmpty(), "no title without a link");
    }
    if (d.offersFiles || !d.link.isEmpty())
        check(kv::acceptableWhileHovering(mime), "what a drop takes, the hover accepts");

    const Qt::DropAction action = kv::dropActionFor(d, offered);
    check(action != Qt::MoveAction, "a drop is never taken as a move");
    check(action == Qt::IgnoreAction || (offered & action), "the action is one the source offered");
    check((action == Qt::IgnoreAction) ==
              !(offered & (d.offersFiles ? Qt::CopyAction : Qt::CopyAction | Qt::LinkAction)),
          "a drop is refused only when no copy (or, for a link, no link) is offered");
    return 0;
}
