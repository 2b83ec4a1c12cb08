// Rewriting the single-button files after single buttons were deleted or
// inserted: the files come out numbered from BMENU001.BTN in the new order,
// or new ones are added after the last (never past BMENU999.BTN), each
// change (a whole drop of several files too) as one write of the set
// through app/SingleButtonSet.h: only while the files are still those the
// strip was built from, and through the staged protocol, so that a failure
// or a kill leaves either the old set or the new one.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/SingleButtonSet.h"
#include "platform/UiServices.h"

QVector<kv::MenuRecord> frmToolbar::stripRecords(const QString &file, const QVector<kv::MenuRecord> &inserted,
                                                 bool leaveOut, bool *found) const {
    const kv::Globals &g = kv::G();
    QVector<kv::MenuRecord> records;
    for (int i = 1; i <= g.SingleButtonCount && i < SingleButtonFile.size(); ++i) {
        const kv::MenuRecord entry{SingleButtonTitle.value(i), SingleButtonIcon.value(i),
                                   SingleButtonExe.value(i)};
        if (SingleButtonFile[i].compare(file, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            records << inserted;
            if (leaveOut)
                continue;
        }
        records << entry;
    }
    return records;
}

bool frmToolbar::writeSingleButtons(const QVector<kv::MenuRecord> &records) {
    return Korvane2::WriteSingleButtons(records);
}

bool frmToolbar::addSingleButtons(const QVector<kv::MenuRecord> &records) {
    return Korvane2::AddSingleButtons(records);
}

bool frmToolbar::DeletePasteSB(QString dFName, int16_t Op) {
    const kv::Globals &g = kv::G();
    const kv::MenuRecord clip{g.ClipTitle, g.ClipFileName, g.ClipFileExe};
    if (const QString tooLong =
            Op == 1 ? Korvane2::PathTooLongMessage(clip.FileName, clip.FileExe) : QString();
        !tooLong.isEmpty()) {
        platform::ui().msgBox(tooLong, platform::mb::OKOnly | platform::mb::Exclamation);
        return false;
    }
    // What the strip showed is what is written back; a button it does not
    // show takes no change.
    bool shown = false;
    const QVector<kv::MenuRecord> records =
        Op == 1 ? stripRecords(dFName, {clip}, false, &shown) : stripRecords(dFName, {}, true, &shown);
    return writeSingleButtons(records) && shown;
}
