#include "netsearch/frmNetSearch.h"

#include "app/Blanks.h"
#include "app/FileReports.h"
#include "app/Globals.h"
#include "app/Korvane2_web.h"
#include "app/MenusLock.h"
#include "netsearch/FormFont.h"
#include "netsearch/NetSearchPictures.h"
#include "netsearch/NetSearchRules.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace fs = platform::fs;
using platform::skipOnError;
using platform::twipsToPxX;
using platform::twipsToPxY;
using namespace kvnetsearch;

namespace {

const QString NotFoundMessage = QStringLiteral("The file netsrch.ini couldn't be found in your system. No "
                                               "search engine will be available in the program.");
const QString NotRestoredMessage = QStringLiteral(
    "The file netsrch.ini couldn't be restored from anetsrch.org. No search engine will be available in the "
    "program.");
// The file's path and the system's reason follow.
const QString UnreadableMessage =
    QStringLiteral("The file \"%1\" couldn't be read: %2. No search engine will be available in the program.");
const QString BadEngineMessage =
    QStringLiteral("Error reading the file netsrch.ini for the selected search engine.");
const QString ClearQuestion = QStringLiteral("Are you sure you want to clear all stored search items ?");
const QString NotDeletedMessage = QStringLiteral("The file nsearch.dat couldn't be deleted. The stored "
                                                 "search items will be offered again the next time Net "
                                                 "Search opens.");
const QString NotSavedMessage =
    QStringLiteral("The search history couldn't be saved in the file nsearch.dat.");

constexpr int KeyEnter = 13;
constexpr double LabelMargin = 100; // twips between the frame and the labels, at least

QString programFile(const QString &name) { return fs::resolve(kv::G().AppDir, name); }

} // namespace

frmNetSearch::frmNetSearch() {
    // A window of its own in the taskbar that can be minimised but not
    // maximised; its size is locked at load.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    OuterSize = new platform::OuterFrame(this, platform::OuterFrame::FixedWithMinimise);
    Minimised = new platform::KeptMinimised(this);
    setWindowIcon(NetSearchIcon());
    setFont(FormFont(font()));

    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    cmbText = new QComboBox(Frame1);
    cmbText->setEditable(true);
    // The list is the history, kept by hand; typing never completes from it.
    cmbText->setInsertPolicy(QComboBox::NoInsert);
    cmbText->setCompleter(nullptr);
    Label1 = new QLabel(QStringLiteral("Looking for:"), Frame1);
    cmbEngine = new QComboBox(Frame1);
    Label2 = new QLabel(QStringLiteral("Search with:"), Frame1);
    cmdFind = new QPushButton(Frame1);
    cmdClear = new QPushButton(Frame1);
    for (auto [button, picture, name] : {std::tuple{cmdFind, FindPicture(), QStringLiteral("Find")},
                                         std::tuple{cmdClear, ClearPicture(), QStringLiteral("Clear All")}}) {
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
        button->setAccessibleName(name);
        button->setAutoDefault(false);
    }
    QObject::connect(cmdFind, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    QObject::connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    // The query box keeps the focus itself and hands keys to its line edit
    // directly, so the keys are watched at the box.
    cmbText->installEventFilter(this);
    cmbEngine->installEventFilter(this);
}

// ---- load ---------------------------------------------------------------------

void frmNetSearch::Form_Load() {
    InitNetSearch();
    kv::G().NetSearchOpen = kv::True;
    platform::DoEvents();
    // The size lock: the smallest and the largest size are the load size,
    // so the border cannot resize the window. The window manager is told
    // before it maps the window, so it draws no resize handle either.
    skipOnError([&] { OuterSize->setOuterSize(QSize(twipsToPxX(Width()), twipsToPxY(Height()))); });
}

void frmNetSearch::InitNetSearch() {
    skipOnError([&] {
        setWindowTitle(QStringLiteral("Net Search"));
        setHeight(LoadHeight);
        setWidth(LoadWidth);
        const platform::ScreenMetrics &m = platform::screenMetrics();
        const double screenW = platform::pxToTwipsX(m.screenWidthPx),
                     screenH = platform::pxToTwipsY(m.screenHeightPx);
        // Centred across, a quarter of its height above the centre.
        Move((screenW - Width()) / 2, (screenH - Height()) / 2 - Height() / 4);
    });
    skipOnError([&] { cmbText->setEditText(QString()); });
    skipOnError([&] {
        const bool normalFonts = platform::screenMetrics().twipsPerPixelY >= 14;
        placeControl(Frame1, 100, 50, Width() - (normalFonts ? 350 : 290), Height() - 550);
    });
    skipOnError([&] {
        Label1->adjustSize();
        Label2->adjustSize();
        // The labels stand left of the boxes; a font wider than the one the
        // places were made for moves the boxes and buttons right, so that
        // no label runs out of the frame.
        const double widest = platform::pxToTwipsX(std::max(Label1->width(), Label2->width()));
        const double boxLeft = std::max(1110.0, LabelMargin + widest + 50);
        placeControl(cmbText, boxLeft, 660, 4125);
        placeControl(Label1, boxLeft - platform::pxToTwipsX(Label1->width()) - 50, 660 + 60);
        placeControl(cmbEngine, boxLeft, 1350, 1605);
        placeControl(Label2, boxLeft - platform::pxToTwipsX(Label2->width()) - 50, 1350 + 60);
        const double findLeft = boxLeft + 1605 + 100;
        placeControl(cmdFind, findLeft, 1350, 1155, 315);
        placeControl(cmdClear, findLeft + 1155 + 100, 1350, 1155, 315);
    });
    if (LoadEngines())
        skipOnError([&] {
            if (cmbEngine->count() > 0)
                cmbEngine->setCurrentIndex(0);
        });
    // The history is read even without engines: a history not read would
    // be overwritten by the next search at unload.
    skipOnError([&] { LoadHistory(); });
    platform::DoEvents();
    skipOnError([&] {
        show();
        cmbText->setFocus();
    });
}

bool frmNetSearch::LoadEngines() {
    const QString appDir = kv::G().AppDir;
    if (fs::findName(appDir, EngineFileName).isEmpty()) {
        const QString backup = fs::findName(appDir, EngineBackupName);
        if (backup.isEmpty()) {
            platform::ui().msgBox(NotFoundMessage, platform::mb::Information, platform::appTitle());
            return false;
        }
        if (!fs::copy(fs::join(appDir, backup), fs::join(appDir, EngineFileName))) {
            platform::ui().msgBox(NotRestoredMessage, platform::mb::Information, platform::appTitle());
            return false;
        }
    }
    const QString path = programFile(EngineFileName);
    const auto text = fs::read(path);
    if (!text) {
        // There, but no file that can be read (a folder, a loop of links,
        // no permission): named on standard error like every file left
        // unread, and here, where its engines are missing.
        const QString reason = fs::lastError();
        kv::reportSkippedFile(path, reason);
        platform::ui().msgBox(UnreadableMessage.arg(path, reason), platform::mb::Information,
                              platform::appTitle());
        return true;
    }
    for (const Engine &engine : ParseEngines(*text)) {
        cmbEngine->addItem(engine.name);
        EngineUrls.append(engine.urlTemplate);
    }
    return true;
}

void frmNetSearch::LoadHistory() {
    const QString path = programFile(HistoryFileName);
    if (!fs::exists(path))
        return;
    const auto text = fs::read(path);
    if (!text)
        return;
    SearchHistory = ParseHistory(*text);
    HistoryCount = int16_t(SearchHistory.size());
    FillHistoryList();
}

void frmNetSearch::FillHistoryList() {
    // Newest on top. Clearing the list also empties the typed text.
    cmbText->clear();
    for (qsizetype i = SearchHistory.size() - 1; i >= 0; --i)
        cmbText->addItem(SearchHistory[i]);
    cmbText->setCurrentIndex(-1);
    cmbText->setEditText(QString());
}

// ---- search -----------------------------------------------------------------

void frmNetSearch::cmdFind_Click() {
    QString query;
    skipOnError([&] {
        query = CleanQuery(cmbText->currentText());
        cmbText->setFocus();
    });
    if (query.isEmpty())
        return;

    skipOnError([&] {
        bool stored = false;
        for (int i = 0; i < cmbText->count(); ++i)
            if (kv::trimBlanks(cmbText->itemText(i)) == query)
                stored = true;
        if (stored)
            return;
        if (HistoryCount >= HistorySize && !SearchHistory.isEmpty())
            SearchHistory.removeFirst();
        SearchHistory.append(query);
        AddedQueries.append(query);
        HistoryCount = int16_t(SearchHistory.size());
        FillHistoryList();
    });
    skipOnError([&] { cmbText->setEditText(query); });

    const QString encoded = EncodeQuery(query);
    const int engine = cmbEngine->currentIndex();
    const QString urlTemplate = engine >= 0 && engine < EngineUrls.size() ? EngineUrls[engine] : QString();
    const std::optional<QString> address = SearchAddress(urlTemplate, encoded);
    if (!address) {
        platform::ui().msgBox(BadEngineMessage, platform::mb::Critical, platform::appTitle());
        return;
    }

    kv::Globals &g = kv::G();
    if (g.UseDde != 1 && g.UseUrlFile != 1)
        skipOnError([] { Korvane2::FindDefaultBrowser(); });
    if (g.UseDde == 1 || g.UseUrlFile == 1) {
        // Minimised, it stays loaded: the next opening restores it. It is
        // minimised as it stands: taken down and mapped again, it would be
        // the window manager's to map normal first.
        skipOnError([&] { Minimised->minimise(); });
        skipOnError([&] { Korvane2::OpenUrl(*address); });
    } else {
        skipOnError([] { Korvane2::ShowBrowserError(); });
    }
}

void frmNetSearch::cmbText_KeyPress(int &keyAscii) {
    if (keyAscii == KeyEnter)
        cmdFind_Click();
}

void frmNetSearch::cmbEngine_KeyPress(int &keyAscii) {
    if (keyAscii == KeyEnter)
        cmdFind_Click();
}

// ---- clear ------------------------------------------------------------------

void frmNetSearch::cmdClear_Click() {
    cmbText->setFocus();
    if (HistoryCount > 0 &&
        platform::ui().msgBox(ClearQuestion, platform::mb::YesNo | platform::mb::Question,
                              platform::appTitle() + QStringLiteral(" - Net Search")) != platform::mb::Yes)
        return;
    cmbText->clear();
    cmbText->setEditText(QString());
    SearchHistory.clear();
    AddedQueries.clear();
    HistoryCount = 0;
    const QString appDir = kv::G().AppDir;
    bool removed = true;
    {
        // Not between another copy's read of the history and its write.
        const kv::MenusLock lock(appDir);
        const QString name = fs::findName(appDir, HistoryFileName);
        if (!name.isEmpty())
            removed = fs::remove(fs::join(appDir, name));
    }
    // A history file left behind would bring the cleared queries back at
    // the next opening: say so.
    if (!removed)
        platform::ui().msgBox(NotDeletedMessage, platform::mb::Exclamation, platform::appTitle());
}

// ---- unload -------------------------------------------------------------------

void frmNetSearch::Form_Unload(int &cancel) {
    (void)cancel;
    if (!AddedQueries.isEmpty())
        if (const std::optional<QString> unsaved = SaveHistory())
            skipOnError([&] { kv::reportWriteFailure(*unsaved, fs::lastError()); });
    skipOnError([] {
        const QString name = fs::findName(kv::G().AppDir, Korvane2::TempHtmlName);
        if (!name.isEmpty())
            fs::remove(fs::join(kv::G().AppDir, name));
    });
    kv::G().NetSearchOpen = kv::False;
}

std::optional<QString> frmNetSearch::SaveHistory() {
    // Another copy of the program on this program folder may have saved
    // its history since this window read the file, or cleared it: the
    // queries this window stored are put after what the file holds now,
    // read and written under the folder's lock. A file that is there but
    // cannot be read now gets this window's history.
    const kv::MenusLock lock(kv::G().AppDir);
    const QString path = programFile(HistoryFileName);
    QStringList stored;
    if (fs::exists(path)) {
        const auto text = fs::read(path);
        stored = text ? ParseHistory(*text) : SearchHistory;
    }
    if (fs::writeSafely(path, HistoryText(MergeHistory(stored, AddedQueries))))
        return std::nullopt;
    return path;
}

void frmNetSearch::closeEvent(QCloseEvent *event) {
    event->accept();
    // The close box unloads the window, which saves the history and
    // releases the instance; the next opening reads the files again.
    if (platform::isLoaded<frmNetSearch>() && &platform::form<frmNetSearch>() == this)
        platform::unload<frmNetSearch>();
}

bool frmNetSearch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        int keyAscii = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? KeyEnter : 0;
        if (keyAscii != 0) {
            // Nothing typed is suppressed: the boxes see the key too.
            if (watched == cmbEngine)
                cmbEngine_KeyPress(keyAscii);
            else
                cmbText_KeyPress(keyAscii);
        }
    }
    return platform::Form::eventFilter(watched, event);
}

// ---- geometry -----------------------------------------------------------------

void frmNetSearch::applyGeometry() {
    move(twipsToPxX(Left()), twipsToPxY(Top()));
    OuterSize->setOuterSize(QSize(twipsToPxX(Width()), twipsToPxY(Height())));
}

void frmNetSearch::placeControl(QWidget *control, double left, double top, double width, double height) {
    const int w = width < 0 ? control->width() : twipsToPxX(width);
    const int h = height < 0 ? (control == Label1 || control == Label2 ? control->height()
                                                                       : control->sizeHint().height())
                             : twipsToPxY(height);
    control->setGeometry(twipsToPxX(left), twipsToPxY(top), w, h);
}
