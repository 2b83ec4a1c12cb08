// The date label at the right end of the single-button strip, seen in
// full-screen mode, and its pop-up menu of formats.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/Options.h"
#include "app/frmHelp.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QCursor>
#include <QDate>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QTime>

using kvtoolbar::SysColor;

namespace kvtoolbar {

namespace {
// One DateSource for the whole process, built at first use; dateSource() hands it out and
// resetDateSource() replaces it with a default one, so a clock or locale set on it reaches
// GetTimeFormat, UpdateLabelDate and every other caller alike.
DateSource &source() {
    static DateSource s;
    return s;
}

// The locale's time format without its time-zone tokens: the zone name
// would otherwise be taken for the AM/PM designator. Quoted text stays.
QString timeFormatWithoutZone(const QLocale &locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // A quote flips the quoted state and is itself kept, so a 't' between quotes survives while
    // every other 't' is dropped; for example "h:mm:ss AP t" becomes "h:mm:ss AP " and
    // GetTimeFormat trims the trailing space.
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out;
}
} // namespace

DateSource &dateSource() { return source(); }

void resetDateSource() { source() = DateSource{}; }

// Without a clock function set on the source, the system's current time; a set `now` replaces it
// for every caller.
QDateTime DateSource::currentDateTime() const { return now ? now() : QDateTime::currentDateTime(); }

QLocale DateSource::currentLocale() const { return locale.value_or(QLocale::system()); }

const QString AdjustDateTimeCommand =
    QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL timedate.cpl,,0");
const QString RegionalSettingsCommand = QStringLiteral("rundll32.exe shell32.dll,Control_RunDLL intl.cpl,,4");

} // namespace kvtoolbar

// Only the four format flags are cleared, not ShowDate; DateMenuCommand calls this before setting
// the one format chosen.
void frmToolbar::InitDateFlags() {
    kv::Globals &g = kv::G();
    g.ShowLongDate = g.ShowLongDateTime = g.ShowShortDate = g.ShowShortDateTime = kv::False;
}

// Options 22 to 25 can only set their flags here, never clear them, so a flag already set stays
// set when its option is off; ShowDate follows option 21 both ways.
void frmToolbar::SetDateFlags() {
    kv::Globals &g = kv::G();
    g.ShowDate = Korvane2::OptionOn(21) ? kv::True : kv::False;
    if (Korvane2::OptionOn(22))
        g.ShowLongDate = kv::True;
    if (Korvane2::OptionOn(23))
        g.ShowLongDateTime = kv::True;
    if (Korvane2::OptionOn(24))
        g.ShowShortDate = kv::True;
    if (Korvane2::OptionOn(25))
        g.ShowShortDateTime = kv::True;
}

QString frmToolbar::TimeWithoutSeconds(const QString &timeText) {
    const QString t = timeText.trimmed();
    // The designator (AM/PM) is the run of characters above "@" at the end.
    qsizetype i = t.size();
    // Example: "10:45:12 AM" stops at the space, so the suffix is "AM"; the prefix loop starts at
    // k=5, finds the digit '5' and keeps "10:45", giving "10:45 AM". For "9:05:09 AM" t[4] is ':'
    // and k=4 keeps "9:05". With no designator, as in "14:05:09", a space trails: "14:05 ".
    while (i > 0 && t[i - 1].unicode() > 64)
        --i;
    const QString suffix = t.mid(i).trimmed();
    // Hours and minutes: up to the last digit among the first five characters.
    QString prefix;
    for (qsizetype k = std::min<qsizetype>(5, t.size()); k > 0; --k)
        if (t[k - 1].isDigit()) {
            prefix = t.left(k);
            break;
        }
    return prefix + u' ' + suffix;
}

QString frmToolbar::GetTimeFormat(const QTime &time, const QLocale &locale) {
    const QString text = locale.toString(time, kvtoolbar::timeFormatWithoutZone(locale)).trimmed();
    // When the zone-free locale format yields nothing, a fixed hours-and-minutes format with the
    // designator is used, and TimeWithoutSeconds is skipped.
    if (text.isEmpty())
        return locale.toString(time, QStringLiteral("h:mm AP"));
    return TimeWithoutSeconds(text);
}

QString frmToolbar::GetTimeFormat() {
    const kvtoolbar::DateSource &s = kvtoolbar::dateSource();
    return GetTimeFormat(s.currentDateTime().time(), s.currentLocale());
}

QString frmToolbar::DateLabelText(const QDateTime &now, const QLocale &locale) {
    const kv::Globals &g = kv::G();
    const QDate today = now.date();
    const QString time = GetTimeFormat(now.time(), locale);
    // Long date and time wins over long date, which wins over short date and time; with none of
    // these three set, the short date, so ShowShortDate itself is never read. Example:
    // ShowLongDate and ShowShortDateTime both set give the long date alone.
    if (g.ShowLongDateTime)
        return locale.toString(today, QLocale::LongFormat) + QStringLiteral(" - ") + time;
    if (g.ShowLongDate)
        return locale.toString(today, QLocale::LongFormat);
    if (!g.ShowShortDateTime)
        return locale.toString(today, QLocale::ShortFormat);
    return locale.toString(today, QLocale::ShortFormat) + QStringLiteral(" - ") + time;
}

void frmToolbar::UpdateLabelDate() {
    kv::Globals &g = kv::G();
    const kvtoolbar::DateSource &s = kvtoolbar::dateSource();
    const QString text = DateLabelText(s.currentDateTime(), s.currentLocale());
    // The format shown is the one marked, the first that applies.
    if (g.ShowLongDateTime) {
        // These branches match DateLabelText's choice, and each only sets its option; DoLabelDate
        // clears options 22 to 25 first so that one stays marked. The fallback also sets
        // ShowShortDate so the pop-up menu checks it.
        Korvane2::SetOption(23, true);
    } else if (g.ShowLongDate) {
        Korvane2::SetOption(22, true);
    } else if (!g.ShowShortDateTime) {
        g.ShowShortDate = kv::True;
        Korvane2::SetOption(24, true);
    } else {
        Korvane2::SetOption(25, true);
    }
    // Text and size change only when the text differs, so a repeat within the same minute leaves
    // the label's geometry as it is.
    if (lblDate->text() != text) {
        lblDate->setText(text);
        lblDate->adjustSize();
    }
}

void frmToolbar::DoLabelDate() {
    kv::Globals &g = kv::G();
    const platform::ScreenMetrics &m = platform::screenMetrics();
    kvtoolbar::ToolbarStrip &strip = *picSingleButton;
    // Both separator lines start hidden and are set again only when the label ends up visible.
    Line1[0].Visible = Line2[0].Visible = false;
    if (!g.ShowDate) {
        Korvane2::SetOption(21, false);
        lblDate->hide();
        strip.update();
        // followClock is called whether or not the date is shown.
        followClock();
        return;
    }
    Korvane2::SetOption(21, true);
    for (int pos = 22; pos <= 25; ++pos)
        Korvane2::SetOption(pos, false);
    UpdateLabelDate();
    QFont font = lblDate->font();
    // Option 26 decides the bold face, applied before the size is measured below.
    font.setBold(Korvane2::OptionOn(26));
    lblDate->setFont(font);
    lblDate->adjustSize();
    lblDate->show();

    const double labelW = platform::pxToTwipsX(lblDate->width());
    const double labelH = platform::pxToTwipsY(lblDate->height());
    // Positions are in twips: a 1500-twip label on a 9000-twip strip gets left 7350. If the last
    // single button's right edge plus 120 reaches that, as with a right edge of 7300 (7420 >=
    // 7350), the label moves to 200 past the edge: 7500.
    double left = strip.Width() - labelW - 150;
    const double top = (strip.Height() - labelH) / 2 - strip.Top();
    if (g.SingleButtonCount > 0 && left <= SingleButtonRight.value(g.SingleButtonCount) + 120)
        left = SingleButtonRight.value(g.SingleButtonCount) + 200;
    lblDate->move(platform::twipsToPxX(left), platform::twipsToPxY(top));
    // The label is hidden when the form's width minus the label and 250 twips is less than the
    // menu strip's width; the lines then stay hidden.
    if (Width() - labelW - 250 < picToolbar->Width())
        lblDate->hide();
    if (!lblDate->isHidden()) {
        const double x = left - 100;
        // Both lines span the strip's height 100 twips left of the label, the shadow line one
        // pixel further left than the highlight.
        Line1[0] = {x, 0, strip.Height(), SysColor::Highlight3D, true};
        Line2[0] = {x - m.twipsPerPixelX, 0, strip.Height(), SysColor::ButtonShadow, true};
    }
    strip.update();
    followClock();
}

// ---- the label's events -------------------------------------------------------

void frmToolbar::lblDate_DblClick() { Korvane2::RunItem(kvtoolbar::AdjustDateTimeCommand); }

void frmToolbar::lblDate_MouseDown(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    // A press on the label closes the open menu only while menu mode is on.
    if (MenuMode)
        ResetMenu();
}

void frmToolbar::lblDate_MouseMove(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Button, (void)Shift, (void)X, (void)Y;
    // Entering the label clears the single-button hit and the menu-button choice once;
    // CurSingleButton is then 0, so later moves do nothing here.
    if (CurSingleButton > 0) {
        platform::skipOnError([] { Korvane2::ShowToolTip(QString()); });
        CurSingleButton = 0;
        CurButton = 0;
    }
}

void frmToolbar::lblDate_MouseUp(int16_t Button, int16_t Shift, float X, float Y) {
    (void)Shift, (void)X, (void)Y;
    // Only button code 2 opens the menu; picSingleButton_MouseUp passes platform::button::Right
    // here.
    if (Button != 2)
        return;
    const QList<DateMenuEntry> entries = DoDateMenu();
    QList<platform::PopupItem> items;
    for (const DateMenuEntry &e : entries)
        items.append({e.caption, true, e.checked});
    const int chosen = platform::ui().popupMenu(items, QCursor::pos());
    // A dismissed menu gives an index outside the list and does nothing; the "-" entry has an
    // empty tag, which DateMenuCommand answers with false.
    if (chosen >= 0 && chosen < entries.size())
        DateMenuCommand(entries[chosen].tag);
}

QList<frmToolbar::DateMenuEntry> frmToolbar::DoDateMenu() {
    const kv::Globals &g = kv::G();
    return {
        {QStringLiteral("Adjust Date/Time"), QStringLiteral("AdjustDateTime"), false},
        {QStringLiteral("Regional Settings"), QStringLiteral("RegionalSettings"), false},
        {QStringLiteral("-"), QString(), false},
        {QStringLiteral("Short Date"), QStringLiteral("ShortDate"), bool(g.ShowShortDate)},
        {QStringLiteral("Short Date and Time"), QStringLiteral("ShortDateAndTime"),
         bool(g.ShowShortDateTime)},
        {QStringLiteral("Long Date"), QStringLiteral("LongDate"), bool(g.ShowLongDate)},
        {QStringLiteral("Long Date and Time"), QStringLiteral("LongDateAndTime"), bool(g.ShowLongDateTime)},
    };
}

// Tags match without regard to case; a format choice clears all four flags, sets the chosen one
// and rebuilds the label, but ShowDate is left alone, so with the date off the label stays hidden.
// Unknown tags return false.
bool frmToolbar::DateMenuCommand(const QString &tag) {
    kv::Globals &g = kv::G();
    const auto is = [&](const char *t) { return tag.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; };
    int16_t *format = nullptr;
    if (is("AdjustDateTime")) {
        Korvane2::RunItem(kvtoolbar::AdjustDateTimeCommand);
        return true;
    }
    if (is("RegionalSettings")) {
        Korvane2::RunItem(kvtoolbar::RegionalSettingsCommand);
        return true;
    }
    if (is("ShortDate"))
        format = &g.ShowShortDate;
    else if (is("ShortDateAndTime"))
        format = &g.ShowShortDateTime;
    else if (is("LongDate"))
        format = &g.ShowLongDate;
    else if (is("LongDateAndTime"))
        format = &g.ShowLongDateTime;
    if (!format)
        return false;
    InitDateFlags();
    *format = kv::True;
    DoLabelDate();
    return true;
}

bool frmToolbar::dateLabelEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // The second press of a double click is the double click alone.
        lblDate_DblClick();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto *e = static_cast<QMouseEvent *>(event);
        // A move reports every button held, a press or release the one button that changed;
        // positions are converted from pixels to twips before the handlers run.
        const int16_t button = int16_t(event->type() == QEvent::MouseMove ? kvtoolbar::buttonsOf(e->buttons())
                                                                          : kvtoolbar::buttonOf(e->button()));
        const int16_t shift = int16_t(kvtoolbar::shiftOf(e->modifiers()));
        const float x = float(platform::pxToTwipsX(e->position().x()));
        const float y = float(platform::pxToTwipsY(e->position().y()));
        if (event->type() == QEvent::MouseButtonPress)
            lblDate_MouseDown(button, shift, x, y);
        else if (event->type() == QEvent::MouseMove)
            lblDate_MouseMove(button, shift, x, y);
        else
            lblDate_MouseUp(button, shift, x, y);
        // Mouse events are consumed here so the label itself never sees them; any other event type
        // is passed on with false.
        return true;
    }
    default:
        return false;
    }
}
