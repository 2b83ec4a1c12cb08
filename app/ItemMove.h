#pragma once
// An item moved by a Ctrl drag: taken out of its source (a record of a
// menu file, or a single button) and put in at its target (in front of a
// record of a menu file, at the end of a menu, in front of a single button,
// or after the last one), both files written as one set through the staged
// protocol of app/StagedSet.h. A failure or a kill leaves the item where
// it was or where it went, never in both places and never in neither.

#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "app/StagedSet.h"

namespace Korvane2 {

struct MoveTarget {
    enum class Kind { MenuItem, MenuEnd, SingleButton, SingleEnd };
    Kind kind = Kind::MenuEnd;
    QString file;           // the menu file, or the single button the item goes in front of
    int record = 0;         // MenuItem: the record the item goes in front of; for a listed
                            // item (above kv::ListedItemBase), its folder entry's
    kv::MenuRecord entry{}; // MenuItem: a listed item's folder entry as its menu listed it;
                            // that record must still hold it (Korvane2::ItemStillThere)
};

enum class MoveOutcome {
    Moved,
    NotHere,       // the source no longer holds the item: nothing written
    TargetChanged, // the target is not what the drag found: a listed target's number no
                   // longer names the folder entry that listed it, or the single button
                   // is no longer in the strip: nothing written
    NotMovable,    // a source this move does not take (a listed folder item...)
    Refused,       // the target takes nothing (a full menu, a strip whose names are all
                   // taken): nothing written
    Failed,        // nothing changed; `failure` tells which file and why
    StripChanged,  // a move onto the strip or off it, whose files changed since the
                   // strip was built: nothing written; told, and the strip built again
};

/// Whether `source` is a record of a menu file or a single button in the
/// menu folder: what MoveItem takes.
bool IsMovableSource(const kv::ContextItem &source);

/// Moves the item the context item `source` names to `target`; `item` is
/// what is written there (the clipboard item the drag carries).
MoveOutcome MoveItem(const kv::ContextItem &source, const kv::MenuRecord &item, const MoveTarget &target,
                     kv::staged::Failure *failure = nullptr);

/// What the windows show after a move out of `source`: the single-button
/// strip built again, or the source's menu closed (refreshed when no drag
/// is under way).
void ShowItemMoved(const kv::ContextItem &source);

/// Tells the user once that the move could not be written, naming the
/// file and the system's reason.
void ReportMoveFailure(const kv::staged::Failure &failure);

/// The side of an item drag (a Ctrl move or copy) that no longer holds
/// what the drag found there.
enum class DragSide {
    Source, // the item taken: a move would take it out of its record
    Target, // what the item was to go in front of: nothing is taken out there
};

/// The wording of a drag refused because `side` changed, for a move and a
/// copy alike: the source's as the delete or cut a move makes of it
/// (RecordMismatchMessage), the target's as a change
/// (ModifyMismatchMessage), since nothing there is deleted.
const QString &DragMismatchMessage(DragSide side);

/// Tells it in its box. Every refusal of an item drag for a changed source
/// or target comes here.
void ShowDragMismatch(DragSide side);

} // namespace Korvane2
