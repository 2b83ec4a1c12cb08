#pragma once
// Another copy of the program on the same program folder (on another
// display, or another person's on a shared folder). It writes the single
// buttons through the program's own code, from a strip of its own built
// from the files as they are then, and leaves this copy's strip, and what
// this copy's strip was built from, as they stand.

#include "app/Globals.h"
#include "app/ItemMove.h"
#include "app/SingleButtonSet.h"
#include "platform/FileSeam.h"

#include <QString>
#include <functional>
#include <optional>

namespace kvtest {

class SecondCopy {
  public:
    /// Moves its button titled `title` after its last one, as a Ctrl drag
    /// of it to the strip's end does.
    static bool movesToTheEnd(const QString &title) {
        return asOtherCopy([&](const Korvane2::SingleButtonFiles &strip) {
            const int n = indexOf(strip, title);
            if (n < 0)
                return false;
            const kv::MenuRecord r = kv::decodeRecord(strip.records[n]);
            const kv::ContextItem source{r.FileTitle,
                                         r.FileName,
                                         r.FileExe,
                                         QStringLiteral("SingleButtons"),
                                         platform::fs::join(kv::G().MenusDir, strip.names[n]),
                                         1};
            return Korvane2::MoveItem(source, r, {Korvane2::MoveTarget::Kind::SingleEnd, {}, 0}) ==
                   Korvane2::MoveOutcome::Moved;
        });
    }
    /// Deletes its button titled `title`, as Delete Item does.
    static bool deletes(const QString &title) {
        return asOtherCopy([&](const Korvane2::SingleButtonFiles &strip) {
            QVector<kv::MenuRecord> rest;
            for (qsizetype i = 0; i < strip.records.size(); ++i)
                if (i != indexOf(strip, title))
                    rest << kv::decodeRecord(strip.records[i]);
            return Korvane2::WriteSingleButtons(rest);
        });
    }
    /// Gives its button titled `title` the title `to`, as the Properties
    /// dialog's Apply does.
    static bool retitles(const QString &title, const QString &to) {
        return asOtherCopy([&](const Korvane2::SingleButtonFiles &strip) {
            const int n = indexOf(strip, title);
            if (n < 0)
                return false;
            kv::MenuRecord r = kv::decodeRecord(strip.records[n]);
            r.FileTitle = to;
            return kv::writeRecord(platform::fs::join(kv::G().MenusDir, strip.names[n]), 1, r);
        });
    }

  private:
    static int indexOf(const Korvane2::SingleButtonFiles &strip, const QString &title) {
        for (qsizetype i = 0; i < strip.records.size(); ++i)
            if (kv::decodeRecord(strip.records[i]).FileTitle == title)
                return int(i);
        return -1;
    }
    static bool asOtherCopy(const std::function<bool(const Korvane2::SingleButtonFiles &)> &write) {
        kv::Globals &g = kv::G();
        const std::optional<kv::staged::ReadSet> ours = g.SingleButtonsRead;
        const Korvane2::SingleButtonFiles theirs = Korvane2::ReadSingleButtonFiles(g.MenusDir);
        g.SingleButtonsRead = theirs.read;
        const bool written = write(theirs);
        g.SingleButtonsRead = ours;
        return written;
    }
};

} // namespace kvtest
