#include "app/ItemMove.h"

#include "app/FileReports.h"
#include "app/Korvane2_edit.h"
#include "app/MenusLock.h"
#include "app/SingleButtonSet.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QMap>

namespace fs = platform::fs;

namespace Korvane2 {
namespace {

bool isMenuItemKey(const QString &key) { return !key.isEmpty() && key.at(0).toUpper() == u'F'; }

QString nameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// The name of `path` in the menu folder, as it exists there, or "" when
// the file is elsewhere or missing.
QString nameInMenus(const QString &path) {
    const QString menusDir = kv::G().MenusDir;
    const int slash = int(path.lastIndexOf(u'/'));
    if (menusDir.isEmpty() || slash < 0 || QDir::cleanPath(path.left(slash)) != QDir::cleanPath(menusDir))
        return {};
    return fs::findName(menusDir, nameOf(path));
}

// The menu folder's files as the move changes them; written as one set.
class FolderEdit {
  public:
    explicit FolderEdit(const QString &menusDir) : m_dir(menusDir) {}

    // The records of menu file `name`, read once: every one, so that a
    // file written back keeps them all, even past what a menu holds.
    QVector<QByteArray> *records(const QString &name) {
        auto it = m_menus.find(name);
        if (it != m_menus.end())
            return &*it;
        const std::optional<QByteArray> bytes = fs::read(fs::join(m_dir, name), kv::MenuFileLimit);
        if (!bytes)
            return nullptr;
        QVector<QByteArray> records;
        for (qsizetype at = 0; at < bytes->size(); at += kv::RecordSize) {
            QByteArray r = bytes->mid(at, kv::RecordSize);
            r.append(kv::RecordSize - r.size(), ' ');
            records << r;
        }
        return &*m_menus.insert(name, records);
    }

    // The single buttons in strip order, read once, as the strip reads
    // them: their names and records. A file the strip leaves out (it cannot
    // be read, or is too large for a button file) is left as it is, and no
    // rewritten button takes its name.
    void loadSingles() {
        if (m_singlesLoaded)
            return;
        const SingleButtonFiles set = SingleButtonFilesAsShown(m_dir);
        m_singleNames = set.names;
        m_singles = set.records;
        m_unreadSingles = set.kept;
        m_singlesLoaded = true;
    }
    int singleIndex(const QString &name) const {
        for (int i = 0; i < m_singleNames.size(); ++i)
            if (m_singleNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVector<QByteArray> &singles() {
        m_singlesChanged = true;
        return m_singles;
    }
    // A new single button after every other one, under a free number above
    // the last one's, the others left as they are.
    void appendSingleFile(const QByteArray &record) { m_newSingle = record; }

    // The set as one write; none when a single button would need a name
    // past the last the names hold.
    std::optional<kv::staged::Plan> plan() const {
        kv::staged::Plan plan;
        for (auto it = m_menus.cbegin(); it != m_menus.cend(); ++it) {
            if (!m_changedMenus.contains(it.key()))
                continue;
            QByteArray bytes;
            for (const QByteArray &r : *it)
                bytes += r;
            plan.files << kv::staged::NewFile{it.key(), bytes};
        }
        std::optional<QStringList> appended;
        if (!m_singlesChanged && !m_newSingle.isEmpty()) {
            appended = kv::appendedMenuFileNames(1, kv::BtnExt, m_singleNames, m_unreadSingles);
            if (appended)
                plan.files << kv::staged::NewFile{appended->first(), m_newSingle};
        }
        if (m_singlesChanged || (!m_newSingle.isEmpty() && !appended)) {
            // Where no free number follows the last button, the set is
            // written anew with the new one at its end.
            QVector<QByteArray> singles = m_singles;
            if (!m_singlesChanged)
                singles << m_newSingle;
            const std::optional<QStringList> names =
                kv::newMenuFileNames(int(singles.size()), kv::BtnExt, m_unreadSingles);
            if (!names)
                return std::nullopt;
            for (int i = 0; i < singles.size(); ++i)
                plan.files << kv::staged::NewFile{names->at(i), singles[i]};
            plan.removed << m_singleNames;
        }
        if (m_singlesLoaded)
            plan.basis = kv::G().SingleButtonsRead;
        return plan;
    }
    void changed(const QString &name) { m_changedMenus.insert(name, true); }

  private:
    QString m_dir;
    QMap<QString, QVector<QByteArray>> m_menus;
    QMap<QString, bool> m_changedMenus;
    bool m_singlesLoaded = false, m_singlesChanged = false;
    QStringList m_singleNames, m_unreadSingles;
    QVector<QByteArray> m_singles;
    QByteArray m_newSingle;
};

} // namespace

bool IsMovableSource(const kv::ContextItem &source) {
    if (IsSingleButtonKey(source.key))
        return !nameInMenus(source.file).isEmpty();
    return isMenuItemKey(source.key) && source.record >= 1 && source.record <= kv::ListedItemBase &&
           !nameInMenus(source.file).isEmpty();
}

MoveOutcome MoveItem(const kv::ContextItem &source, const kv::MenuRecord &item, const MoveTarget &target,
                     kv::staged::Failure *failure) {
    const QString menusDir = kv::G().MenusDir;
    if (!IsMovableSource(source))
        return MoveOutcome::NotMovable;
    const bool singleTarget =
        target.kind == MoveTarget::Kind::SingleButton || target.kind == MoveTarget::Kind::SingleEnd;
    // From the first read to the commit (which takes the lock too) under
    // the folder's lock: what the move writes back is what it read. A move
    // onto the strip or off it goes where the strip showed, so only while
    // the files are still those it was built from.
    kv::MenusLock lock(menusDir);
    if ((singleTarget || IsSingleButtonKey(source.key)) && !SingleButtonsAsBuilt(lock))
        return MoveOutcome::StripChanged;
    // The item the drag took, as its record now reads.
    kv::ContextItem taken = source;
    if (IsSingleButtonKey(source.key))
        taken.record = 1;
    if (!ItemStillThere(taken))
        return MoveOutcome::NotHere;
    // A listed target goes in front of its folder entry, while that record
    // is still the entry that listed it.
    int targetRecord = target.record;
    if (target.kind == MoveTarget::Kind::MenuItem && targetRecord > kv::ListedItemBase) {
        if (!ItemStillThere({.file = target.file, .record = int16_t(targetRecord), .entry = target.entry}))
            return MoveOutcome::TargetChanged;
        targetRecord -= kv::ListedItemBase;
    }
    FolderEdit edit(menusDir);
    auto failedAt = [&](const QString &file) {
        if (failure)
            *failure = {file, fs::lastError()};
        return MoveOutcome::Failed;
    };
    const QByteArray record = kv::encodeRecord(item);
    const QString sourceName = nameInMenus(source.file);

    // Out of the source.
    int removedAt = -1; // the source's place, for a target in the same list
    if (IsSingleButtonKey(source.key)) {
        edit.loadSingles();
        removedAt = edit.singleIndex(sourceName);
        if (removedAt < 0)
            return MoveOutcome::NotHere;
        edit.singles().removeAt(removedAt);
    } else {
        QVector<QByteArray> *records = edit.records(sourceName);
        if (!records)
            return failedAt(source.file);
        if (source.record > records->size())
            return MoveOutcome::NotHere;
        records->removeAt(source.record - 1);
        edit.changed(sourceName);
        removedAt = source.record - 1;
    }

    // In at the target.
    if (singleTarget) {
        edit.loadSingles();
        if (target.kind == MoveTarget::Kind::SingleEnd && !IsSingleButtonKey(source.key)) {
            edit.appendSingleFile(record);
        } else if (target.kind == MoveTarget::Kind::SingleEnd) {
            edit.singles().append(record);
        } else {
            int at = edit.singleIndex(nameOf(target.file));
            if (at < 0)
                return MoveOutcome::TargetChanged;
            if (IsSingleButtonKey(source.key) && at > removedAt)
                --at; // counted in the list before the source left it
            edit.singles().insert(at, record);
        }
    } else {
        const QString targetName = nameInMenus(target.file);
        if (targetName.isEmpty())
            return MoveOutcome::NotMovable;
        QVector<QByteArray> *records = edit.records(targetName);
        if (!records)
            return failedAt(target.file);
        int at = int(records->size()); // MenuEnd
        if (target.kind == MoveTarget::Kind::MenuItem) {
            at = targetRecord - 1;
            if (targetName == sourceName && !IsSingleButtonKey(source.key) && at > removedAt)
                --at;
            at = std::clamp(at, 0, int(records->size()));
        }
        if (Korvane2::MenuRoom(records->size()) < 1)
            return MoveOutcome::Refused; // a full menu takes nothing
        records->insert(at, record);
        edit.changed(targetName);
    }

    const std::optional<kv::staged::Plan> plan = edit.plan();
    if (!plan)
        return MoveOutcome::Refused; // the strip has no name left for it
    kv::staged::Failure why;
    if (!kv::staged::commit(menusDir, *plan, &why)) {
        if (why.changed) {
            lock.unlock();
            SingleButtonsChanged();
            return MoveOutcome::StripChanged;
        }
        if (failure)
            *failure = why;
        return MoveOutcome::Failed;
    }
    return MoveOutcome::Moved;
}

void ShowItemMoved(const kv::ContextItem &source) {
    platform::skipOnError([&] {
        EditHost &host = editHost();
        if (IsSingleButtonKey(source.key)) {
            host.SetPicture1();
            host.DoSingleButtons();
            host.AdjustSingleButtons();
            host.AdjustToolbarPosition();
            host.ShowToolbar();
            host.ResetPicture1();
        } else if (kv::G().ItemDragActive != 0) {
            host.RemoveQMenu(source.key);
        } else {
            host.RefreshMenu(source.key);
        }
    });
}

void ReportMoveFailure(const kv::staged::Failure &failure) {
    kv::reportWriteFailure(failure.file, failure.reason);
}

const QString &DragMismatchMessage(DragSide side) {
    return side == DragSide::Target ? ModifyMismatchMessage : RecordMismatchMessage;
}

void ShowDragMismatch(DragSide side) {
    platform::ui().msgBox(DragMismatchMessage(side), platform::mb::OKOnly | platform::mb::Information);
}

} // namespace Korvane2
