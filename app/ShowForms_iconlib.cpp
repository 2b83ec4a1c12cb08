#include "app/ShowForms_iconlib.h"
#include "app/Blanks.h"

#include "platform/FileSeam.h"
#include "platform/UiServices.h"

#include <QtEndian>

namespace fs = platform::fs;

namespace ShowForms {
namespace {

constexpr qsizetype NameWidth = 20;
constexpr qsizetype HeaderSize = NameWidth + 4;

using kv::trimBlanks;

// A plain file name: anything that could reach another folder is refused.
bool isPlainName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String("..")) &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

void UnpackIconLibrary(const QString &destination, const QString &source) {
    const QString into = fs::withSlash(destination);
    const QString from = fs::withSlash(source);
    const QString archive = fs::resolve(from, IconLibraryFileName);
    if (!fs::exists(archive)) {
        platform::ui().msgBox(QStringLiteral("Icon Library cannot be found in your system. You need to "
                                             "reinstall the program to fix this error."),
                              platform::mb::Critical | platform::mb::OKOnly);
        return;
    }
    const auto bytes = fs::read(archive);
    if (!bytes)
        return;

    // The icons are written without a sync each and are on the disk
    // together once the unpacking ends, however it ends (one sync of their
    // file system): a sync for each of some five hundred files had made a
    // first start on a busy disk take most of a minute.
    struct SyncAtEnd {
        QString folder;
        ~SyncAtEnd() { fs::syncFileSystemOf(folder); }
    } syncAtEnd{into};
    const qsizetype size = bytes->size();
    qsizetype pos = 0;
    while (pos < size) {
        if (size - pos < HeaderSize)
            return;
        const QString name = trimBlanks(QString::fromUtf8(bytes->constData() + pos, NameWidth));
        const qint64 length = qFromLittleEndian<qint32>(bytes->constData() + pos + NameWidth);
        pos += HeaderSize;
        if (length == 0)
            return;
        if (length < 0 || length + 1 > size - pos || !isPlainName(name))
            return;
        const QByteArray contents = bytes->mid(pos, length + 1);
        pos += length + 1;
        // An existing file of the name, in whatever case, is replaced whole;
        // one that cannot be written is skipped.
        fs::writeSafely(fs::resolve(into, name), contents, fs::Sync::No);
    }
}

} // namespace ShowForms
