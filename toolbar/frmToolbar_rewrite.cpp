// Rewriting the single-button files after a single button was deleted or
// inserted: the files come out numbered from BMENU001.BTN in the new order.
//
// The old set stays complete until the new one is: the new files are
// written beside it under staging names ("BMENU001.BTN.new"), a hidden
// marker then lists the new names, and only after that do the new files
// replace the old ones by renames. A failure while staging leaves the old
// set untouched; a failure (or a crash) after the marker was written is
// finished by the next rewrite or rebuild of the strip, which completes the
// swap from the marker.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

namespace fs = platform::fs;

namespace {

const QString StagingSuffix = QStringLiteral(".new");
const QString SwapMarkerName = QStringLiteral(".btn-rewrite");

void reportFailure() {
    const platform::KvError e(platform::err::PathFileAccessError,
                              platform::errorDescription(platform::err::PathFileAccessError));
    platform::ui().msgBox(platform::formatError(e), platform::mb::Information);
}

// Puts every staged file in place, then removes the single-button files
// that are not part of the new set. True when all of it succeeded; the
// marker goes only then, so an unfinished swap is finished later.
bool finishSwap(const QString &menusDir, const QStringList &names) {
    bool complete = true;
    for (const QString &name : names) {
        const QString staged = fs::join(menusDir, name + StagingSuffix);
        if (fs::exists(staged) && !fs::rename(staged, fs::join(menusDir, name)))
            complete = false;
    }
    if (!complete)
        return false;
    for (const QString &existing : fs::list(menusDir, QStringLiteral("*.btn")))
        if (!names.contains(existing) && !fs::remove(fs::join(menusDir, existing)))
            complete = false;
    return complete && fs::remove(fs::join(menusDir, SwapMarkerName));
}

void removeStaged(const QString &menusDir) {
    for (const QString &name : fs::list(menusDir, QStringLiteral("*.btn") + StagingSuffix))
        fs::remove(fs::join(menusDir, name));
}

} // namespace

bool frmToolbar::RecoverSingleButtonRewrite() {
    const QString menusDir = kv::G().MenusDir;
    const QString marker = fs::join(menusDir, SwapMarkerName);
    if (fs::exists(marker)) {
        // The new set was complete when the marker was written: finish it.
        const auto bytes = fs::read(marker);
        if (!bytes)
            return false;
        const QStringList names = QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts);
        return finishSwap(menusDir, names);
    }
    // Staged files without a marker are an unfinished new set; the old set
    // beside them is whole, so they are dropped.
    removeStaged(menusDir);
    return true;
}

QString frmToolbar::NextSingleButtonFile() const {
    const QString menusDir = kv::G().MenusDir;
    return fs::join(menusDir, kv::menuFileName(kv::nextMenuFileNumber(menusDir, kv::BtnExt), kv::BtnExt));
}

void frmToolbar::DeletePasteSB(QString dFName, int16_t Op) {
    kv::Globals &g = kv::G();
    const QString menusDir = g.MenusDir;
    const kv::MenuRecord clip{g.ClipTitle, g.ClipFileName, g.ClipFileExe};
    if (Op == 1 &&
        (!kv::fitsField(clip.FileName, kv::NameWidth) || !kv::fitsField(clip.FileExe, kv::ExeWidth))) {
        // A path cut short by its field would start the wrong thing later.
        platform::ui().msgBox(Korvane2::PathTooLongMessage, platform::mb::OKOnly | platform::mb::Exclamation);
        return;
    }
    if (!RecoverSingleButtonRewrite()) {
        reportFailure();
        return;
    }

    // What the strip showed is what is written back.
    QVector<kv::MenuRecord> records;
    for (int i = 1; i <= g.SingleButtonCount && i < SingleButtonFile.size(); ++i) {
        const kv::MenuRecord entry{SingleButtonTitle.value(i), SingleButtonIcon.value(i),
                                   SingleButtonExe.value(i)};
        if (SingleButtonFile[i].compare(dFName, Qt::CaseInsensitive) == 0) {
            if (Op == 1) {
                records << clip << entry;
            }
            continue;
        }
        records << entry;
    }

    QStringList names;
    for (int n = 1; n <= records.size(); ++n) {
        const QString name = kv::menuFileName(n, kv::BtnExt);
        if (!kv::writeRecords(fs::join(menusDir, name + StagingSuffix), {records[n - 1]})) {
            removeStaged(menusDir);
            reportFailure();
            return;
        }
        names << name;
    }
    if (!fs::writeSafely(fs::join(menusDir, SwapMarkerName), names.join(u'\n').toUtf8())) {
        removeStaged(menusDir);
        reportFailure();
        return;
    }
    if (!finishSwap(menusDir, names))
        reportFailure();
}
