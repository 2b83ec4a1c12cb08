// The date label at the right end of the single-button strip, seen in
// full-screen mode.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "platform/Twips.h"

#include <QDate>
#include <QLocale>
#include <QTime>

using kvtoolbar::SysColor;

void frmToolbar::InitDateFlags() {
    kv::Globals &g = kv::G();
    g.ShowLongDate = g.ShowLongDateTime = g.ShowShortDate = g.ShowShortDateTime = kv::False;
}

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

QString frmToolbar::GetTimeFormat() {
    const QLocale locale = QLocale::system();
    // The locale's long time form without its time zone.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(u't');
    const QString t = locale.toString(QTime::currentTime(), format).trimmed();
    // The designator (AM/PM) is the run of letters at the end.
    qsizetype i = t.size();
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

void frmToolbar::UpdateLabelDate() {
    kv::Globals &g = kv::G();
    const QLocale locale = QLocale::system();
    const QDate today = QDate::currentDate();
    if (g.ShowLongDateTime) {
        lblDate->setText(locale.toString(today, QLocale::LongFormat) + QStringLiteral(" - ") +
                         GetTimeFormat());
        Korvane2::SetOption(23, true);
    } else if (g.ShowLongDate) {
        lblDate->setText(locale.toString(today, QLocale::LongFormat));
        Korvane2::SetOption(22, true);
    } else if (!g.ShowShortDateTime) {
        lblDate->setText(locale.toString(today, QLocale::ShortFormat));
        g.ShowShortDate = kv::True;
        Korvane2::SetOption(24, true);
    } else {
        lblDate->setText(locale.toString(today, QLocale::ShortFormat) + QStringLiteral(" - ") +
                         GetTimeFormat());
        Korvane2::SetOption(25, true);
    }
    lblDate->adjustSize();
}

void frmToolbar::DoLabelDate() {
    kv::Globals &g = kv::G();
    const platform::ScreenMetrics &m = platform::screenMetrics();
    kvtoolbar::ToolbarStrip &strip = *picSingleButton;
    Line1[0].Visible = Line2[0].Visible = false;
    if (!g.ShowDate) {
        Korvane2::SetOption(21, false);
        lblDate->hide();
        strip.update();
        return;
    }
    Korvane2::SetOption(21, true);
    for (int pos = 22; pos <= 25; ++pos)
        Korvane2::SetOption(pos, false);
    UpdateLabelDate();
    QFont font = lblDate->font();
    font.setBold(Korvane2::OptionOn(26));
    lblDate->setFont(font);
    lblDate->adjustSize();
    lblDate->show();

    const double labelW = platform::pxToTwipsX(lblDate->width());
    const double labelH = platform::pxToTwipsY(lblDate->height());
    double left = strip.Width() - labelW - 150;
    const double top = (strip.Height() - labelH) / 2 - strip.Top();
    if (g.SingleButtonCount > 0 && left <= SingleButtonRight.value(g.SingleButtonCount) + 120)
        left = SingleButtonRight.value(g.SingleButtonCount) + 200;
    lblDate->move(platform::twipsToPxX(left), platform::twipsToPxY(top));
    if (Width() - labelW - 250 < picToolbar->Width())
        lblDate->hide();
    if (!lblDate->isHidden()) {
        const double x = left - 100;
        Line1[0] = {x, 0, strip.Height(), SysColor::Highlight3D, true};
        Line2[0] = {x - m.twipsPerPixelX, 0, strip.Height(), SysColor::ButtonShadow, true};
    }
    strip.update();
}
