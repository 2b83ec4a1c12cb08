#pragma once
// The waits of the tests of a refusal, which take it early or late: the
// refusal a start told at once, or the one it told after it returned.

#include "platform/GioApps.h"
#include "platform/KvError.h"
#include "platform/ShellExecute.h"
#include "tests/support/HeldStarts.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace kvtest {

/// Waits until every start of this test has been heard from to its end
/// (a refusal told); false, and the rest forgotten, where they did not
/// come within AnswerWaitMs.
inline bool waitForEveryAnswer() {
    if (pumpUntil([] { return platform::gio::lateRefusalsPending() == 0; }))
        return true;
    platform::gio::forgetLateRefusals();
    return false;
}

/// Waits until `ui` (a ScriptedUi) has shown `count` boxes, early or
/// late, and every start of this test has been heard from.
template <class Ui> void waitForBoxes(const Ui &ui, qsizetype count) {
    EXPECT_TRUE(pumpUntil([&] { return ui.shownBoxes.size() >= count; })) << "a box did not come";
    EXPECT_TRUE(waitForEveryAnswer()) << "a start was not heard from";
}

/// What a start through a shell answered of its refusal, at once or after
/// it returned: the shell's code and refusal at once, or, where the
/// refusal came after the start returned, AccessDenied and that refusal.
struct ToldRefusal {
    int code = 0;
    QString refusal;
    QString file;
    bool application = false;
    int toldLate = 0; // how many refusals came after the start returned
};

/// Runs `start` (a shell's execute on `shell`) and waits for every answer
/// of the starts it made.
inline ToldRefusal answerOf(const platform::Shell &shell, const std::function<int()> &start) {
    QList<platform::gio::Refusal> late;
    ToldRefusal told;
    {
        const platform::gio::LateRoute route({}, [&late](const platform::gio::Refusal &r) { late << r; });
        told.code = start();
    }
    EXPECT_TRUE(waitForEveryAnswer()) << "a start was not heard from";
    told.toldLate = int(late.size());
    if (late.isEmpty()) {
        told.refusal = shell.refusal();
        told.file = shell.refusedFile();
        told.application = shell.refusedApplication();
        return told;
    }
    told.code = platform::se::AccessDenied;
    told.refusal = late.front().reason;
    told.file = late.front().file;
    told.application = late.front().application;
    return told;
}

/// The refusals `start` made that came after it returned, once every
/// start it made has been heard from.
inline QList<platform::gio::Refusal> lateRefusalsOf(const std::function<void()> &start) {
    QList<platform::gio::Refusal> late;
    {
        const platform::gio::LateRoute route({}, [&late](const platform::gio::Refusal &r) { late << r; });
        start();
    }
    EXPECT_TRUE(waitForEveryAnswer()) << "a start was not heard from";
    return late;
}

/// The failure `start` (a run that throws KvError) passed on, at once, or
/// after it returned as the error a refused start is (startRefused);
/// nothing where it started.
inline std::optional<platform::KvError> failureOf(const std::function<void()> &start) {
    std::optional<platform::KvError> early;
    const QList<platform::gio::Refusal> late = lateRefusalsOf([&] {
        try {
            start();
        } catch (const platform::KvError &e) {
            early = e;
        }
    });
    if (early || late.isEmpty())
        return early;
    EXPECT_EQ(late.size(), 1) << "more than one refusal";
    return platform::startRefused(late.front().file, late.front().reason);
}

/// What a spawn came to, at once or once its refusal came after it
/// returned.
inline platform::gio::Spawned settledSpawn(const QString &program, const QStringList &arguments,
                                           const QString &folder) {
    platform::gio::Spawned spawned;
    const QList<platform::gio::Refusal> late =
        lateRefusalsOf([&] { spawned = platform::gio::spawn(program, arguments, folder); });
    if (late.isEmpty())
        return spawned;
    EXPECT_EQ(late.size(), 1) << "more than one refusal";
    return {late.front().result, late.front().reason};
}

} // namespace kvtest
