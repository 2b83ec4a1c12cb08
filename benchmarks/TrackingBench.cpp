// The tracking timer's tick while a menu is open and the pointer rests on
// its button: the case that repeats a hundred times a second. The tick
// reads the pointer and the active window and compares the button look and
// the menu's tag; the baseline does only the two reads.
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "benchmarks/BenchSupport.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"
#include "toolbar/MenuWindowPort.h"
#include "toolbar/frmToolbar.h"

#include <QCursor>
#include <QDir>
#include <QTemporaryDir>

namespace {

constexpr int TicksPerRound = 1000;

// An open menu that stays as it is.
class OpenMenu final : public kvtoolbar::MenuWindowPort {
  public:
    QString tag() override { return QStringLiteral("2"); }
    void setTag(const QString &) override {}
    bool visible() override { return true; }
    double left() override { return 375; }
    double top() override { return 270; }
    double width() override { return 3000; }
    double height() override { return 3000; }
    void move(double, double) override {}
    void showMenu(const QString &, const QString &) override {}
    void resetQMenu() override {}
    void showNoActivate() override {}
    void hide() override {}
    void setFocus() override {}
    void setFocusTimer(bool) override {}
    void mouseMove(float) override {}
    void mouseUp(int16_t, int16_t, float, float) override {}
    void keyPress(int16_t) override {}
    void keyDown(int16_t) override {}
    void itemDrag(int16_t) override {}
    const QWidget *window() override { return nullptr; }
};

void BM_TrackingTickMenuOpen(benchmark::State &state) {
    QTemporaryDir dir;
    const QString app = platform::fs::withSlash(dir.path());
    for (const char *sub : {"Menus", "Icons", "ShellLink"})
        QDir().mkpath(app + QLatin1String(sub));
    for (int i = 1; i <= 3; ++i)
        kv::writeRecords(
            app + QStringLiteral("Menus/") + kv::menuFileName(i, kv::MnuExt),
            {{QStringLiteral("Menu %1").arg(i), QString(), QString()}, {"Item", QString(), "/bin/true"}});
    kv::resetGlobals();
    kv::G().AppDir = app;
    kv::G().OptionString = QString(32, u'0');
    kv::G().OptionString[1] = u'1'; // not the first start
    OpenMenu menu;
    kvtoolbar::setMenuWindow(&menu);
    frmToolbar &tb = platform::form<frmToolbar>();
    kvtoolbar::zoneProbe().activeWindow = [&tb] { return &tb; };
    // Menu mode with button 2's menu shown, the pointer on that button.
    const kvtoolbar::StripCell &cell = tb.lblButton[2];
    QCursor::setPos(platform::twipsToPxX(tb.Left() + cell.Left + cell.Width / 2),
                    platform::twipsToPxY(tb.Top() + tb.Height() / 2));
    tb.PressButton(2);
    tb.MenuMode = kv::True;
    tb.Timer2.setEnabled(true);

    kvbench::RatioTimer t;
    int checksum = 0;
    for (auto _ : state) {
        t.measure(state, [&] {
            for (int i = 0; i < TicksPerRound; ++i)
                tb.Timer2.fire();
        });
        t.base([&] {
            for (int i = 0; i < TicksPerRound; ++i) {
                checksum += QCursor::pos().x();
                checksum += kvtoolbar::activeWindow() == &tb;
            }
        });
        if (tb.CurButton != 2 || !tb.MenuMode) {
            state.SkipWithError("the tick left the open menu");
            break;
        }
    }
    benchmark::DoNotOptimize(checksum);
    t.report(state);
    kvtoolbar::resetZoneProbe();
    kvtoolbar::setMenuWindow(nullptr);
    platform::unloadAllForms();
    kv::resetGlobals();
}
BENCHMARK(BM_TrackingTickMenuOpen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
