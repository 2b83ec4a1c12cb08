#include "toolbar/frmMinimize.h"

#include "app/Globals.h"
#include "app/ProgramIcon.h"
#include "menus/frmQMenu.h"
#include "platform/DoEvents.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/frmMinimize_popup.h"
#include "toolbar/frmToolbar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

using platform::skipOnError;

namespace {
// The toolbar when it is loaded; the restore handler never loads it anew
// (during the exit it is already gone).
frmToolbar *loadedToolbar() {
    if (!platform::isLoaded<frmToolbar>())
        throw platform::KvError(platform::err::ObjectRequired,
                                platform::errorDescription(platform::err::ObjectRequired));
    return &platform::form<frmToolbar>();
}
} // namespace

frmMinimize::frmMinimize() {
    // A normal managed window with a taskbar entry, minimise but no
    // maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(Korvane2::ProgramIcon());
    Pix = new QLabel(this);
    Timer1.setEnabled(false);
    Timer1.setInterval(100);
    Timer1.onTimer = [this] { Timer1_Timer(); };
    // Minimised mode ends minimised whatever the pace of the window
    // manager; the user's restore from the taskbar runs the restore handler.
    m_kept = new platform::KeptMinimised(this);
    m_kept->onRestored = [this] {
        if (!m_exiting)
            Form_Resize();
    };
}

frmMinimize::~frmMinimize() {
    if (kv::minimizePort() == &kvtoolbar::itemPopup())
        kv::setMinimizePort(nullptr);
    if (m_restoreFilter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_restoreFilter.get());
}

void frmMinimize::Form_Load() {
    setWindowTitle(QStringLiteral("Korvane"));
    // The item pop-up menu lives here: the toolbar, the menu window and the
    // shell-menu fall-back reach it from now on.
    if (!kv::minimizePort())
        kv::setMinimizePort(&kvtoolbar::itemPopup());
    // The drag picture: 32 x 32 pixels on magenta, the colour drawn clear.
    skipOnError([&] {
        Pix->hide();
        Pix->setFrameShape(QFrame::NoFrame);
        Pix->resize(32, 32);
        QPixmap blank(32, 32);
        blank.fill(QColor(255, 0, 255));
        Pix->setPixmap(blank);
    });
    Timer1.setEnabled(false);
    // The window exists on the display from its load on, hidden, so that a
    // second start finds it by the mark of this running copy it carries; a
    // hidden window has no taskbar entry.
    skipOnError([&] {
        (void)winId();
        platform::markAsRunningCopy(*this);
        m_restoreFilter = std::make_unique<platform::SizeRestoredFilter>(this, [this] {
            // Handled from the event loop, not inside the native dispatch.
            QTimer::singleShot(0, this, [this] { Form_Resize(); });
        });
        QCoreApplication::instance()->installNativeEventFilter(m_restoreFilter.get());
    });
}

void frmMinimize::applyGeometry() { setGeometry(platform::onDesktop(pixelRect(1))); }

void frmMinimize::ShowMinimizedMode() {
    kv::G().Minimized = kv::True;
    skipOnError([&] {
        frmToolbar &toolbar = platform::form<frmToolbar>();
        m_width = toolbar.Width();
        m_height = toolbar.Height();
        m_left = toolbar.Left();
        m_top = toolbar.Top();
        applyGeometry();
        toolbar.HideWindow();
    });
    skipOnError([&] { m_kept->minimise(); });
}

void frmMinimize::WindowManagerState(quint32 state) { m_kept->windowManagerState(state); }

bool frmMinimize::MinimizedMode() const { return m_kept->minimised(); }

void frmMinimize::setWindowManagerStateWatched(bool on) { m_kept->setWindowManagerWatched(on); }

void frmMinimize::Form_Resize() {
    skipOnError([&] { m_kept->hide(); });
    skipOnError([&] {
        frmToolbar *toolbar = loadedToolbar();
        m_width = toolbar->Width();
        m_height = toolbar->Height();
        applyGeometry();
    });
    kv::G().Minimized = kv::False;
    skipOnError([] {
        frmToolbar *toolbar = loadedToolbar();
        toolbar->ShowNoActivate();
        toolbar->ShowToolbar();
    });
    skipOnError([] {
        frmToolbar *toolbar = loadedToolbar();
        toolbar->raise();
        toolbar->activateWindow();
    });
}

void frmMinimize::closeEvent(QCloseEvent *event) {
    // Closing the taskbar entry ends the program, from the outermost event
    // loop: never under an operation that runs events (a rebuild, a box).
    event->ignore();
    if (!m_exiting)
        platform::runOutsidePumps([] { platform::unload<frmMinimize>(); });
}

std::map<QString, std::function<void()>> &frmMinimize::unloaders() {
    static std::map<QString, std::function<void()>> table;
    return table;
}

std::map<QString, std::function<bool()>> &frmMinimize::exitQuestions() {
    static std::map<QString, std::function<bool()>> table;
    return table;
}

std::function<void()> &frmMinimize::endProcess() {
    static std::function<void()> end = [] { QCoreApplication::exit(0); };
    return end;
}

void frmMinimize::runUnloader(const QString &name) {
    const auto it = unloaders().find(name);
    if (it != unloaders().end() && it->second)
        it->second();
}

void frmMinimize::Form_Unload(int &cancel) {
    kv::Globals &g = kv::G();
    // Customize asks whether to save its changed tree before anything
    // closes: Cancel keeps the program running as it was, with Net Search,
    // the Properties dialog and the application bar untouched.
    bool goOn = true;
    skipOnError([&] {
        const auto it = exitQuestions().find(QStringLiteral("frmCust"));
        if (g.CustomizeOpen == kv::True && it != exitQuestions().end() && it->second)
            goOn = it->second();
    });
    if (!goOn) {
        cancel = 1;
        return;
    }
    m_exiting = true;
    skipOnError([&] {
        if (!platform::isLoaded<frmToolbar>())
            return;
        frmToolbar &toolbar = platform::form<frmToolbar>();
        if (toolbar.AppBarRegistered != kv::True)
            return;
        runUnloader(QStringLiteral("frmAppBar"));
        toolbar.AppBarRegistered = kv::False;
        for (int i = 0; i < 3; ++i)
            platform::DoEvents();
    });
    skipOnError([&] {
        if (g.NetSearchOpen == kv::True)
            runUnloader(QStringLiteral("frmNetSearch"));
    });
    skipOnError([&] {
        if (g.PropertiesOpen == kv::True)
            runUnloader(QStringLiteral("frmProperties"));
    });
    skipOnError([&] {
        if (g.CustomizeOpen == kv::True)
            runUnloader(QStringLiteral("frmCust"));
    });
    if (g.CustomizeOpen == kv::True) {
        // The Customize window stayed open after all (its unload asked and
        // was answered Cancel): the program goes on running with it.
        cancel = 1;
        m_exiting = false;
        return;
    }
    skipOnError([&] {
        if (g.ToolbarLoaded == kv::True)
            platform::unload<frmToolbar>();
    });
    skipOnError([] { platform::unload<frmQMenu>(); });
    skipOnError([&] { hide(); });
    g.ExitDone = true;
    skipOnError([] { frmMinimize::endProcess()(); });
}
