// The toolbar's load, its build from the menu files, its unload, and the
// saved position in toolbarp.dat.
#include "toolbar/frmToolbar.h"

#include "app/AppPaths.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/Options.h"
#include "app/ShowForms_iconlib.h"
#include "app/StagedSet.h"
#include "app/frmStartup.h"
#include "app/sFolder.h"
#include "menus/frmQMenu.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/OwnedFolder.h"
#include "platform/SystemImageList.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "platform/WaitCursor.h"
#include "toolbar/frmMinimize.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(KV_HAVE_FRMABOUT)
#include "netsearch/frmAbout.h"
#endif

namespace fs = platform::fs;
using kvtoolbar::SysColor;
using platform::screenWidthTwips;
using platform::skipOnError;

namespace {

const QString PositionFileName = QStringLiteral("toolbarp.dat");
const QString NoEntriesQuestion = QStringLiteral(
    "Korvane doesn't contain any entries. Would you like to add the default entries to Korvane?");

// Whether this is the first start, whose work the load and the build do:
// unpacking the icon library over Icons/, the sample set, the first place.
// Settings that could not be read are no first start, though their options
// read "0": that run changes none of the user's files on their account.
bool firstStart() { return !Korvane2::OptionOn(2) && !kv::G().SettingsUnreadable; }

// The hourglass for a build that takes long enough to be seen: a build of
// a few milliseconds shows none. Each step looks at the time.
constexpr qint64 WaitCursorAfterMs = 200;
platform::DelayedWaitCursor *g_buildHourglass = nullptr; // the build under way

// A step of the build: a failure is shown as "Error: <description> -
// <number>" and the build goes on with the next step.
template <class Step> void reportingStep(Step &&step) {
    if (g_buildHourglass)
        g_buildHourglass->step();
    try {
        step();
    } catch (const platform::KvError &e) {
        kv::reportError(e);
    } catch (const std::exception &e) {
        platform::ui().msgBox(platform::formatError(platform::KvError(platform::err::InvalidProcedureCall,
                                                                      QString::fromUtf8(e.what()))),
                              platform::mb::Information);
    }
}

// The sample set is written as a unit: into a hidden folder beside Menus/,
// which replaces the empty Menus/ in one rename once it is complete. A
// start ended half-way leaves Menus/ without entries, so the next start
// writes the set again instead of keeping a part of it. The staging folder
// is the program's own scratch folder, emptied and removed: it is used
// only as a real folder (platform/OwnedFolder.h), and its removal never
// follows a link met in it.
const QString SamplesStagingName = QStringLiteral(".menus-samples");
const QString SamplesCompleteMark = QStringLiteral(".samples-complete");

bool hasMenuEntries(const QString &menus) {
    return !fs::list(menus, QStringLiteral("*.MNU")).isEmpty() ||
           !fs::list(menus, QStringLiteral("*.BTN")).isEmpty();
}

// Menus/ as a link to a folder of the user's choosing: the link stays, and
// the set goes into the folder it leads to as one staged set of menu files
// (a rename could only replace the link).
bool commitSamplesThroughLink(const QString &staging, const QString &menus) {
    kv::staged::Plan plan;
    for (const QString &name : fs::list(staging, QStringLiteral("*"))) {
        if (!kv::staged::isMenuFileName(name))
            continue;
        const std::optional<QByteArray> bytes = fs::read(fs::join(staging, name), kv::MenuFileLimit);
        if (!bytes)
            return false;
        plan.files << kv::staged::NewFile{name, *bytes};
    }
    return kv::staged::commit(menus, plan) && fs::removeTree(staging);
}

// Moves a complete staged set in: whatever else Menus/ holds goes into the
// staging folder first, so that Menus/ is empty and the rename replaces it
// at once. The caller holds the folder's lock.
bool moveSamplesIn(const QString &staging, const QString &menus) {
    if (fs::isFolder(menus) && !fs::isOwnFolder(menus))
        return commitSamplesThroughLink(staging, menus);
    for (const QString &name : fs::list(menus, QStringLiteral("*"), fs::Kind::Both))
        if (!fs::rename(fs::join(menus, name), fs::join(staging, name)))
            return false;
    if (!fs::rename(staging, menus))
        return false;
    fs::remove(fs::join(menus, SamplesCompleteMark));
    return true;
}

// The boxes of the sample write wait until the folder's lock is left, so
// that no other copy starting on the folder waits for the user meanwhile:
// a box that only tells is kept and shown afterwards, in its order; a
// question (none is asked there) is put at once, as its answer matters.
class HeldBoxes final : public platform::UiServices {
  public:
    HeldBoxes() : m_shown(platform::ui()) { platform::setUiServices(this); }
    ~HeldBoxes() override { show(); }
    HeldBoxes(const HeldBoxes &) = delete;
    HeldBoxes &operator=(const HeldBoxes &) = delete;

    /// Puts the services back and shows the boxes kept.
    void show() {
        if (m_done)
            return;
        m_done = true;
        platform::setUiServices(&m_shown);
        for (const Box &box : std::exchange(m_kept, {}))
            m_shown.msgBox(box.prompt, box.style, box.title);
    }

    int msgBox(const QString &prompt, int style, const QString &title) override {
        if ((style & 0xF) != platform::mb::OKOnly)
            return m_shown.msgBox(prompt, style, title);
        m_kept.push_back({prompt, style, title});
        return platform::mb::OK;
    }
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override {
        return m_shown.inputBox(prompt, title, defaultText);
    }
    void beep() override { m_shown.beep(); }
    int popupMenu(const QList<platform::PopupItem> &items, const QPoint &screenPos) override {
        return m_shown.popupMenu(items, screenPos);
    }
    QStringList openFiles(const platform::OpenFileRequest &request) override {
        return m_shown.openFiles(request);
    }
    QString browseFolder(const platform::BrowseFolderRequest &request) override {
        return m_shown.browseFolder(request);
    }

  private:
    struct Box {
        QString prompt;
        int style;
        QString title;
    };
    platform::UiServices &m_shown;
    std::vector<Box> m_kept;
    bool m_done = false;
};

// The sample set could not be written into Menus/: told as every failed
// write (while the program starts, in the one box of the start's
// failures), with the system's reason for the step that failed.
bool samplesNotWritten(const QString &menus, const QString &reason = fs::lastError()) {
    kv::reportWriteFailure(fs::withSlash(menus), reason);
    return false;
}

// The sample write under the menu folder's lock (writeSampleEntries).
bool writeSamplesLocked(const QString &menus, const QString &trimmed, const QString &staging) {
    auto &writer = frmToolbar::sampleEntriesWriter();
    kv::Globals &g = kv::G();
    if (fs::isOwnFolder(staging)) {
        // Under the lock no live copy is writing here: this is what a start
        // that ended left. A complete set whose move was cut short is
        // finished. One whose move fails again stays for the next start:
        // Menus/'s other files may be in it by now. Anything else there is
        // a part of a set and is written again.
        if (fs::exists(fs::join(staging, SamplesCompleteMark)) && !hasMenuEntries(menus))
            return moveSamplesIn(staging, trimmed) || samplesNotWritten(trimmed);
        if (!fs::removeTree(staging))
            return samplesNotWritten(trimmed);
    }
    if (hasMenuEntries(menus)) {
        writer(); // finds the entries and writes nothing
        return true;
    }
    platform::fs::SetAside aside;
    const bool made = fs::ownFolder(staging, &aside);
    if (!aside.keptAs.isEmpty())
        kv::reportSetAside(aside);
    if (!made)
        return samplesNotWritten(trimmed);
    g.MenusDir = staging;
    bool complete = false;
    try {
        writer();
        complete = true;
    } catch (...) {
    }
    g.MenusDir = menus;
    if (!complete) { // the writer has told why
        fs::removeTree(staging);
        return false;
    }
    if (!fs::writeSafely(fs::join(staging, SamplesCompleteMark), QByteArray())) {
        const QString reason = fs::lastError();
        fs::removeTree(staging);
        return samplesNotWritten(trimmed, reason);
    }
    if (!moveSamplesIn(staging, trimmed))
        return samplesNotWritten(trimmed);
    return true;
}

// True when Menus/ holds a complete sample set (or entries of its own).
// One copy writes the set: the menu folder's lock is held from the first
// look at Menus/ and the staging folder to the move, so that another copy
// making its first start on the same folder (on another display) waits,
// then finds the set this one wrote and writes nothing. Held for the move
// alone, it would let the later copy take the staging folder the first is
// still filling for one a killed start left and drop it, or both write
// into it, and the set moved in would lack files or have menus under each
// other's names.
bool writeSampleEntries() {
    if (!frmToolbar::sampleEntriesWriter())
        return true;
    const QString menus = fs::withSlash(kv::G().MenusDir);
    QString trimmed = menus;
    trimmed.chop(1);
    const QString staging = fs::join(QFileInfo(trimmed).path(), SamplesStagingName) + u'/';
    HeldBoxes boxes;
    kv::MenusLock lock(menus);
    const bool done = writeSamplesLocked(menus, trimmed, staging);
    lock.unlock();
    boxes.show();
    return done;
}

} // namespace

std::function<void()> &frmToolbar::sampleEntriesWriter() {
    static std::function<void()> writer = [] {
#if defined(KV_HAVE_FRMABOUT)
        // The About window is loaded hidden just for the writer and goes again.
        frmAbout &about = platform::form<frmAbout>();
        about.IncludeCommonFiles();
        const bool complete = about.SamplesComplete;
        platform::unload<frmAbout>();
        if (!complete) // already reported; the set is not taken in
            throw platform::lastFileFailure(platform::err::PathFileAccessError);
#endif
    };
    return writer;
}

frmToolbar::frmToolbar()
    : platform::Form(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kvtoolbar::sysColor(SysColor::ButtonFace));
    setPalette(pal);

    // The strips sit inside the window's 1-pixel single border, which the
    // window's geometry counts: the layout places them in the client area.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    picToolbar = new kvtoolbar::ToolbarStrip(m_client);
    picToolbar->setObjectName(QStringLiteral("picToolbar"));
    picSingleButton = new kvtoolbar::ToolbarStrip(m_client);
    picSingleButton->setObjectName(QStringLiteral("picSingleButton"));
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->hide();
    lblDate = new QLabel(picSingleButton);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->hide();

    // Element 0 of every array is its template.
    lblButton.resize(1);
    lblSep.resize(1);
    LinTB1.resize(1);
    LinTB2.resize(1);
    Line1.resize(1);
    Line2.resize(1);
    picToolbar->addLineSet(&LinTB1);
    picToolbar->addLineSet(&LinTB2);
    picSingleButton->addLineSet(&Line1, 0); // element 0 frames the date label
    picSingleButton->addLineSet(&Line2, 0);
    picSingleButton->addLine(&LineLeft);
    picSingleButton->addLine(&LineRight);

    Timer1.setInterval(1000);
    Timer1.setEnabled(false);
    Timer2.setInterval(TrackingIntervalMs);
    Timer2.setEnabled(true);
    installPlacementHandlers();
    connectTracking();
}

frmToolbar::~frmToolbar() = default;

// ---- window geometry ------------------------------------------------------

// A window's position and size are whole pixels: what is set is what
// reads back once snapped.
double frmToolbar::snapX(double twips) const {
    return double(platform::twipsToPxX(twips)) * platform::screenMetrics().twipsPerPixelX;
}
double frmToolbar::snapY(double twips) const {
    return double(platform::twipsToPxY(twips)) * platform::screenMetrics().twipsPerPixelY;
}

void frmToolbar::applyGeometry() {
    const QRect r = pixelRect();
    setGeometry(platform::onDesktop(r));
    m_client->setGeometry(BorderPx, BorderPx, std::max(0, r.width() - 2 * BorderPx),
                          std::max(0, r.height() - 2 * BorderPx));
    // A sleeping zone timer follows the window to its new place.
    wakeZoneTimer();
}

void frmToolbar::paintEvent(QPaintEvent *event) {
    platform::Form::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Shadow));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void frmToolbar::ShowNoActivate() {
    m_shown = true;
    show();
    raise();
    wakeZoneTimer();
}

void frmToolbar::HideWindow() {
    m_shown = false;
    hide();
    wakeZoneTimer();
}

bool frmToolbar::Picture1Visible() const { return !Picture1->isHidden(); }

QString frmToolbar::appTitle() const { return platform::appTitle(); }

// ---- load -------------------------------------------------------------------

void frmToolbar::Form_Load() {
    kv::Globals &g = kv::G();
    skipOnError([&] {
        platform::setAppTitle(QStringLiteral("Korvane"));
        HideWindow();
        setWindowTitle(QString());
    });
    // The start procedure has normally set the program folder already.
    skipOnError([&] {
        if (g.AppDir.isEmpty())
            g.AppDir = kv::programFolder();
        g.AppDir = fs::withSlash(g.AppDir);
        g.MenusDir = g.AppDir + QStringLiteral("Menus/");
        g.IconsDir = g.AppDir + QStringLiteral("Icons/");
        g.ShellLinkDir = g.AppDir + QStringLiteral("ShellLink/");
    });
    skipOnError([&] {
        if (!fs::isFolder(g.MenusDir))
            fs::makeFolder(g.MenusDir);
    });
    // Before anything lists Menus/ (and under the single-instance lock the
    // start took): a multi-file write a kill interrupted is finished or
    // undone, and killed safe writes' temporaries go.
    skipOnError([&] { kv::staged::recoverAtStart(g.AppDir, g.MenusDir); });
    // So do the folders of listings that killed copies left in the user's
    // private runtime folder; a live copy's stay.
    skipOnError([] { sFolder::RemoveStaleListings(); });
    skipOnError([&] {
        if (!fs::isFolder(g.ShellLinkDir))
            fs::makeFolder(g.ShellLinkDir);
    });
    skipOnError([&] {
        if (!fs::isFolder(g.IconsDir)) {
            fs::makeFolder(g.IconsDir);
            ShowForms::UnpackIconLibrary(g.IconsDir, g.AppDir);
        }
    });
    skipOnError([&] {
        if (firstStart())
            ShowForms::UnpackIconLibrary(g.IconsDir, g.AppDir);
    });
    CurButton = 0;
    MenuButtonCount = 0;
    // The menus' icon preload disables both strips, with the hourglass,
    // while it reads the menu files; a strip the build hid stays hidden.
    // What the menu window asks of the toolbar: closing and refreshing
    // menus, the neighbouring button for Left and Right, the main menu's
    // Minimize and Exit.
    {
        const QPointer<frmToolbar> self(this);
        frmQMenu::ToolbarPort &port = frmQMenu::toolbarPort();
        port.ResetMenu = [self] {
            if (self)
                self->ResetMenu();
        };
        port.ActivateKeyDown = [self](int16_t key) {
            if (self)
                self->ActivateKeyDown(key);
        };
        port.RefreshMenu = [self](const QString &key) {
            if (self)
                self->RefreshMenu(key);
        };
        port.RemoveQMenu = [self](const QString &key) {
            if (self)
                self->RemoveQMenu(key);
        };
        port.DeferDropMessage = [self](const QString &tag) {
            if (self) {
                self->Timer1.Tag = tag;
                self->SetURLFlag();
            }
        };
        port.LinkTitle = [](const kv::DropData &data) { return DroppedLinkTitle(data); };
        port.QueueWebLink = [self](const kv::WebLinkRequest &request) {
            if (self)
                self->queueWebLink(request);
        };
        port.Minimize = [] { platform::form<frmMinimize>().ShowMinimizedMode(); };
        port.Exit = [self] {
            if (self) {
                self->HideWindow();
                self->Timer1.setEnabled(false);
            }
            // Cancel to Customize's question keeps the program running as
            // it was: the toolbar comes back.
            if (!platform::unload<frmMinimize>() && self) {
                skipOnError([&] { self->ShowToolbar(); });
                self->Timer1.setEnabled(true);
            }
        };
        port.Window = [self]() -> QWidget * { return self.data(); };
        port.BeginItemDrag = [] { platform::form<frmMinimize>().BeginItemDrag(); };
        port.EndItemDrag = [](int16_t shift) { platform::form<frmMinimize>().EndItemDrag(shift); };
    }
    frmQMenu::toolbarBusyHook() = [self = QPointer<frmToolbar>(this)](bool busy) {
        if (!self)
            return;
        frmToolbar *tb = self.data();
        tb->picToolbar->setEnabled(!busy);
        tb->picSingleButton->setEnabled(!busy);
        if (busy) {
            tb->Picture1->hide();
            tb->setCursor(Qt::WaitCursor);
        } else {
            tb->unsetCursor();
        }
    };
    skipOnError([&] {
        frmQMenu &menu = platform::form<frmQMenu>();
        // Both windows start at the screen's corner without size until placed.
        m_left = m_top = m_width = m_height = 0;
        applyGeometry();
        menu.Move(0, 0);
        menu.setWidth(0);
        menu.setHeight(0);
    });
    MenuCleared = kv::True;
    skipOnError([&] { setLeft(screenWidthTwips()); });
    AppBarRegistered = kv::False;
    FirstBuild = kv::True;
    g.SkipIconPreload = kv::False;
    InitToolbar();
    g.ToolbarLoaded = kv::True;
}

// ---- build ------------------------------------------------------------------

void frmToolbar::InitToolbar() {
    kv::Globals &g = kv::G();
    const double screenW = screenWidthTwips();
    {
        platform::DelayedWaitCursor hourglass(WaitCursorAfterMs);
        g_buildHourglass = &hourglass;
        const auto forget = qScopeGuard([] { g_buildHourglass = nullptr; });
        // Every button's icon comes from the system image list: one open
        // table and one sync for the whole build.
        platform::iconindex::TableBatch iconTable;
        reportingStep([&] {
            if (FirstBuild)
                HideWindow();
        });
        reportingStep([&] {
            MainMenuWritten = kv::False;
            g.AutoHide = g.FullScreen = g.ToolbarMovable = kv::False;
            InitDateFlags();
            SetDateFlags();
        });
        reportingStep([&] {
            if (Korvane2::OptionOn(3))
                g.AutoHide = kv::True;
            if (Korvane2::OptionOn(14))
                g.FullScreen = kv::True;
            if (Korvane2::OptionOn(4))
                g.ToolbarMovable = kv::True;
        });
        reportingStep([&] {
            SavedLeft = 0;
            // Opening the position file for reading creates it when missing.
            const QString path = fs::resolve(g.AppDir, PositionFileName);
            if (!fs::exists(path) && !fs::writeSafely(path, QByteArray()))
                throw platform::writeFailure(path);
            SavedLeft = ReadToolbarPosition(g.AppDir);
        });
        reportingStep([&] {
            MenuButtonCount = 0;
            CurButton = 0;
            lblDate->hide();
        });
        reportingStep([&] {
            if (Korvane2::OptionOn(26)) {
                IconSize = Korvane2::GetShellIconSize();
                if (IconSize == 0)
                    IconSize = 32;
            } else {
                IconSize = 16;
            }
        });
        reportingStep([&] {
            kvtoolbar::StripCell &t = lblButton[0];
            if (Korvane2::OptionOn(26)) {
                t.Width = platform::pixelsX(IconSize + 6);
                t.Height = platform::pixelsY(IconSize + 6);
            } else if (Korvane2::OptionOn(28)) {
                const int caption = platform::screenMetrics().titleBarHeightPx;
                t.Width = platform::pixelsX(caption + 3);
                t.Height = platform::pixelsY(caption + 3);
            } else {
                t.Width = platform::pixelsX(22);
                t.Height = platform::pixelsY(22);
            }
            t.Top = 0;
            t.Left = 0;
            t.Tag.clear();
            t.Visible = false;
        });
        reportingStep([&] {
            picToolbar->setLeft(0);
            picToolbar->setTop(0);
            picToolbar->setWidth(0);
            picToolbar->setHeight(lblButton[0].Height + platform::pixelsY(4));
        });
        reportingStep([&] {
            const kvtoolbar::StripCell &t = lblButton[0];
            LinTB1[0] = {t.Left, t.Top, picToolbar->Height(), SysColor::Highlight3D, false};
            LinTB2[0] = {t.Left + t.Width + platform::pixelsX(1), t.Top, picToolbar->Height(),
                         SysColor::ButtonShadow, false};
        });
        reportingStep(
            [&] { lblSep[0] = {0, 0, platform::pixelsX(8), picToolbar->Height(), QString(), false}; });
        reportingStep([&] {
            if (FirstBuild) {
                HideWindow();
                setWidth(screenW);
            }
        });
        reportingStep([&] {
            Timer1.setEnabled(false);
            platform::form<frmQMenu>().Timer1.setEnabled(false);
        });
        reportingStep([&] {
            const bool hasEntries = !fs::list(g.MenusDir, QStringLiteral("*.MNU")).isEmpty() ||
                                    !fs::list(g.MenusDir, QStringLiteral("*.BTN")).isEmpty();
            if (firstStart()) {
                // The first start counts as done only with the whole set.
                if (writeSampleEntries())
                    Korvane2::SetOption(2, true);
                g.FullScreen = kv::False;
                Korvane2::SetOption(14, false);
                g.ToolbarMovable = kv::True;
                Korvane2::SetOption(4, true);
                Korvane2::SaveOptions();
                SavedLeft = float(screenW);
            } else if (!hasEntries) {
                const int answer = platform::ui().msgBox(
                    NoEntriesQuestion, platform::mb::YesNo | platform::mb::Question, appTitle());
                if (answer == platform::mb::Yes) {
                    platform::DoEvents();
                    writeSampleEntries();
                }
            }
        });
        BuildScreenWidth = float(screenW);
        BuildScreenOrigin =
            QPoint(platform::screenMetrics().screenLeftPx, platform::screenMetrics().screenTopPx);
        reportingStep([&] { DoToolbarButtons(); });
        reportingStep([&] { DoSingleButtons(); });
        reportingStep([&] {
            if (!g.FullScreen)
                AdjustSingleButtons();
        });
        reportingStep([&] {
            if (FirstBuild)
                HideWindow();
        });
        reportingStep([&] {
            setHeight(picToolbar->Height() - platform::pixelsY(2));
            setTop(-platform::pixelsY(6));
            ToolbarHomeTop = float(Top());
        });
        reportingStep([&] {
            // A damaged file may hold any float: the window goes no further
            // than the screen's edges, and the rules below take it in.
            setLeft(g.FullScreen ? 0.0 : std::clamp(double(SavedLeft), 0.0, double(screenW)));
            update();
            raise();
        });
        reportingStep([&] { AdjustToolbarHeight(); });
        reportingStep([&] {
            if (g.FullScreen)
                return;
            const int reserve = CaptionButtonReserve();
            const int limit = platform::roundHalfEven(screenW - reserve + platform::pixelsX(6));
            if (Left() + Width() >= limit) {
                setLeft(screenW - Width() - reserve);
                SavedLeft = float(Left());
            }
        });
        reportingStep([&] {
            if (g.FullScreen)
                MaximizeToolbar();
        });
        reportingStep([&] { AdjustToolbarPosition(); });
        reportingStep([&] {
            if (Left() < 0) {
                setLeft(0);
                SavedLeft = 0;
            }
        });
        // The first build shows the strip before the menus' icons are
        // preloaded: the user sees the toolbar at once, and the preload
        // (which keeps the strips disabled while it runs) follows. A
        // rebuild keeps its order.
        const bool showFirst = FirstBuild;
        const auto preload = [&] { reportingStep([&] { platform::form<frmQMenu>().InitIcons(); }); };
        if (!showFirst)
            preload();
        reportingStep([&] {
            ShowNoActivate();
            activateWindow();
            platform::DoEvents();
        });
        if (showFirst) {
            // The menu window's handle, which its load leaves to this
            // moment: it exists before any menu can show.
            reportingStep([&] { (void)platform::form<frmQMenu>().winId(); });
            reportingStep([] { ShowForms::ToolbarShownAtStart(); });
            preload();
        }
        reportingStep([&] {
            Timer1.setInterval(1000);
            Timer1.setEnabled(true);
            Timer2.setInterval(TrackingIntervalMs);
        });
    }
    FirstBuild = kv::False;
}

int frmToolbar::CaptionButtonReserve() {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    if (m.titleButtonWidthPx == 0)
        return 900;
    const int reserve =
        platform::roundHalfEven(3.0 * m.titleButtonWidthPx * m.twipsPerPixelX + 6.0 * m.twipsPerPixelX);
    return reserve == 0 ? 900 : reserve;
}

// ---- toolbarp.dat -----------------------------------------------------------

float frmToolbar::ReadToolbarPosition(const QString &appDir) {
    const QByteArray bytes =
        fs::read(fs::resolve(appDir, PositionFileName), PositionFileLimit).value_or(QByteArray());
    // Bytes missing from a short file read as zero.
    uchar raw[4] = {0, 0, 0, 0};
    std::memcpy(raw, bytes.constData(), size_t(std::min<qsizetype>(4, bytes.size())));
    const float value = qFromLittleEndian<float>(raw);
    // A damaged file must not place the window at an impossible position.
    return std::isfinite(value) ? value : 0.0f;
}

void frmToolbar::UpdateToolbarPosition() {
    // Settings that could not be read leave every option "0", the fixed
    // place among them: a place found by options that are not the user's
    // is not kept, as those options are not.
    if (kv::G().SettingsUnreadable)
        return;
    const QString appDir = kv::G().AppDir;
    const QString path = fs::resolve(appDir, PositionFileName);
    const std::optional<QByteArray> now = fs::read(path, PositionFileLimit);
    QByteArray bytes = now.value_or(QByteArray());
    // The four bytes go to offset 0; a longer file keeps its tail.
    if (bytes.size() < 4)
        bytes.resize(4);
    qToLittleEndian<float>(SavedLeft, bytes.data());
    // A file that holds these very bytes already is left as it is: a run
    // that did not move the toolbar writes nothing, and so has nothing to
    // report where the program folder cannot be written.
    if (now == bytes)
        return;
    if (fs::writeSafely(path, bytes))
        return;
    // A place the position rules found without the user (the start fitting
    // a place saved on a wider screen onto this one, a rebuild) is found
    // again by the next start from what the file holds (or from nothing,
    // where there is no file): its failed write loses nothing. A place the
    // user chose, or one over a file there that cannot be read, is lost.
    if (MovedByUser || (!now && fs::exists(path)))
        throw platform::writeFailure(path);
}

// ---- unload -----------------------------------------------------------------

void frmToolbar::Form_Unload(int &cancel) {
    (void)cancel;
    skipOnError([&] { Timer1.setEnabled(false); });
    // What this run changed is lost when it cannot be saved: say so, and
    // name what each file held.
    QList<kv::ExitSaveFailure> failures;
    const auto save = [&](const QString &lost, auto &&step) {
        try {
            step();
        } catch (const platform::KvError &e) {
            failures << kv::ExitSaveFailure{e, lost};
        } catch (const std::exception &) {
        }
    };
    save(QStringLiteral("The settings of this run are lost."), [] { Korvane2::SaveOptions(); });
    save(QStringLiteral("The toolbar's position of this run is lost."), [this] { UpdateToolbarPosition(); });
    if (!failures.isEmpty())
        kv::reportExitSaveFailures(failures);
    skipOnError([&] { UnloadItems(); });
    kv::G().ToolbarLoaded = kv::False;
}
