#pragma once
// Helpers the benchmarks share: every benchmark times the path it measures
// and a baseline in the same iteration and reports their ratio, so the
// number says how much the code adds over the unavoidable work on this
// machine at this moment rather than an absolute time.

#include "platform/UiServices.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>

namespace kvbench {

using Clock = std::chrono::steady_clock;

/// Adds up the time of the measured path and of its baseline.
struct RatioTimer {
    double measured = 0, baseline = 0;

    template <class F> double time(F &&f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    /// Times one run of the measured path; it becomes the iteration's time.
    template <class F> void measure(benchmark::State &state, F &&f) {
        const double s = time(f);
        measured += s;
        state.SetIterationTime(s);
    }
    template <class F> void base(F &&f) { baseline += time(f); }

    void report(benchmark::State &state) const {
        state.counters["ratio"] = baseline > 0 ? measured / baseline : 0;
        state.counters["baseline_us"] = benchmark::Counter(baseline * 1e6 / double(state.iterations()));
    }
};

/// The temporary home the benchmark main set up (HOME points at it).
QString benchHome();

/// Answers every box at once with `answer` (none is expected while timing).
class QuietUi : public platform::UiServices {
  public:
    explicit QuietUi(int answer = platform::mb::OK) : m_answer(answer) {}
    int msgBox(const QString &, int, const QString &) override { return m_answer; }
    QString inputBox(const QString &, const QString &, const QString &) override { return {}; }
    void beep() override {}
    int popupMenu(const QList<platform::PopupItem> &, const QPoint &) override { return -1; }
    QStringList openFiles(const platform::OpenFileRequest &) override { return {}; }
    QString browseFolder(const platform::BrowseFolderRequest &) override { return {}; }

  private:
    int m_answer;
};

/// A program folder's subfolders (Menus, Icons, ShellLink) under `app`
/// (ending in '/'), and "docs" with one small file of each of ten types;
/// the documents' paths.
inline QStringList makeProgramFolder(const QString &app) {
    for (const char *sub : {"Menus", "Icons", "ShellLink", "docs"})
        QDir().mkpath(app + QLatin1String(sub));
    QStringList docs;
    for (const char *ext : {"txt", "pdf", "png", "odt", "sh", "html", "zip", "mp3", "py", "csv"}) {
        const QString path = app + QStringLiteral("docs/doc.") + QLatin1String(ext);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
        docs << path;
    }
    return docs;
}

} // namespace kvbench
