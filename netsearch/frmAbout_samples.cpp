// The first start's sample entries: two built-in modules, the programs
// that open text files, documents, web pages and bitmaps, and menus for the
// desktop, the programs, the recent documents, the accessories and the
// settings (Control Panel).
#include "netsearch/frmAbout.h"

#include "app/AppPaths.h"
#include "app/Globals.h"
#include "app/Korvane2_edit.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/MenusLock.h"
#include "app/frmStartup.h"
#include "platform/DesktopEntries.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/ShellExecute.h"
#include "platform/ShellFileInfo.h"
#include "platform/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace fs = platform::fs;
using kv::MenuRecord;

namespace {

const QString SeparatorMarker = QStringLiteral("MenuLineSeparator");

// The file operation that just failed, with its file and the system's reason.
[[noreturn]] void fail() { throw platform::lastFileFailure(platform::err::PathFileAccessError); }

void writeFile(const QString &path, const QVector<MenuRecord> &records) {
    kv::MenusLock lock(kv::menusLockFolder(path));
    if (fs::exists(path) && !fs::remove(path))
        fail();
    if (!kv::writeRecords(path, records))
        fail();
}

bool isHidden(const QString &name) { return name.startsWith(u'.'); }

// The desktop's own bookkeeping in an applications folder (the MIME cache
// and the default-application lists): the folder's system files, no
// programs.
bool isSystemFile(const QString &name) {
    for (const char *own : {"mimeinfo.cache", "mimeapps.list", "defaults.list"})
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The ordinary files directly in a folder, by name ignoring case.
QStringList filesOf(const QString &folder) {
    QStringList out;
    for (const QString &name : fs::list(folder, QStringLiteral("*"), fs::Kind::Files))
        if (!isHidden(name) && !isSystemFile(name))
            out << fs::join(folder, name);
    return out;
}

QStringList subfoldersOf(const QString &folder) {
    QStringList out;
    for (const QString &name : fs::list(folder, QStringLiteral("*"), fs::Kind::Folders))
        if (!isHidden(name))
            out << fs::join(folder, name);
    return out;
}

// A file's title: its name without a three-letter extension ("Paint.lnk"
// gives "Paint", "Notes.html" stays whole); a desktop entry shows the
// name the desktop gives it.
QString fileTitle(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        const QString shown = platform::shellDisplayName(path);
        if (!shown.isEmpty())
            return shown;
    }
    if (name.size() >= 4 && name.at(name.size() - 4) == u'.')
        return name.left(name.size() - 4);
    return name;
}

// A file item, or nothing when the path would not fit its field: a cut
// path would start something else.
void addFileItem(QVector<MenuRecord> &records, const QString &path) {
    if (!kv::fitsField(path, kv::NameWidth))
        return;
    records.append({fileTitle(path), path, path});
}

void addSeparator(QVector<MenuRecord> &records) {
    records.append({QStringLiteral("Separator"), SeparatorMarker, {}});
}

bool containsAny(const QString &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// The one program a Programs subfolder stands for: the shortcut to a
// program that no other shortcut of the folder shares a folder with. A
// folder of several programs (a suite) or of none yields nothing.
QString singleProgram(const QString &subfolder) {
    QString candidate, candidateFolder;
    int count = 0;
    for (const QString &file : filesOf(subfolder)) {
        if (containsAny(QFileInfo(file).fileName(), {"install", "Setup", "Help", "Readme", "Read me"}))
            continue;
        QString target;
        Korvane2::GetShortcutTarget(file, target);
        if (!target.isEmpty() && !target.contains(u'/')) {
            // A desktop entry may name its program bare, to be found on PATH.
            const QString found = QStandardPaths::findExecutable(target);
            if (!found.isEmpty())
                target = found;
        }
        const QFileInfo info(target);
        const bool isProgram = target.contains(QLatin1String(".exe"), Qt::CaseInsensitive) ||
                               (info.isFile() && info.isExecutable());
        if (target.isEmpty() || !isProgram ||
            containsAny(target, {"notepad.exe", "wordpad.exe", "korvane.exe", "winhelp.exe"}) ||
            info.fileName().compare(QLatin1String("korvane"), Qt::CaseInsensitive) == 0)
            continue;
        const QString folder = target.left(target.lastIndexOf(u'/') + 1);
        if (count == 0) {
            candidate = file;
            candidateFolder = folder;
            count = 1;
        } else if (folder.size() < candidateFolder.size()) {
            candidate = file;
            candidateFolder = folder;
        } else if (folder.compare(candidateFolder, Qt::CaseInsensitive) == 0) {
            ++count;
        }
    }
    return count == 1 ? candidate : QString();
}

QVector<MenuRecord> programsMenu(const QString &programs, const QStringList &installedApplications) {
    QVector<MenuRecord> records{{QStringLiteral("Programs"), QStringLiteral("\\icons\\PROGRAMS.ICO"), {}}};
    const QStringList files = filesOf(programs);
    const QStringList subfolders = subfoldersOf(programs);
    for (const QString &file : files)
        if (!QFileInfo(file).fileName().contains(QLatin1String("Korvane"), Qt::CaseInsensitive))
            addFileItem(records, file);
    if (files.size() > 2 && !subfolders.isEmpty())
        addSeparator(records);
    QStringList keyed; // upper-case name, NUL, path: sorted by the name
    for (const QString &sub : subfolders) {
        if (containsAny(sub, {"Netscape", "Explorer", "Accessories", "Startup"}))
            continue;
        const QString link = singleProgram(sub);
        if (!link.isEmpty())
            keyed << QFileInfo(link).fileName().toUpper() + QChar(0) + link;
    }
    ShowForms::SortText(keyed, 0, int(keyed.size()) - 1);
    for (const QString &k : keyed)
        addFileItem(records, k.mid(k.indexOf(QChar(0)) + 1));

    // The user's Programs folder is only the data home's applications
    // folder, empty on most desktops; the installed programs are what the
    // desktop's own applications menu shows, from every applications
    // folder. Those of the Programs folder itself are listed above.
    const QString own = QDir::cleanPath(programs) + u'/';
    QStringList installed;
    for (const QString &entry : installedApplications)
        if (!entry.startsWith(own) &&
            !QFileInfo(entry).fileName().contains(QLatin1String("Korvane"), Qt::CaseInsensitive))
            installed << entry;
    if (records.size() > 1 && !installed.isEmpty())
        addSeparator(records);
    for (const QString &entry : std::as_const(installed)) {
        // A menu file holds at most so many records.
        if (Korvane2::MenuRoom(records.size()) < 1)
            break;
        addFileItem(records, entry);
    }
    return records;
}

QVector<MenuRecord> accessoriesMenu(const QString &accessories) {
    QVector<MenuRecord> records{{QStringLiteral("Accessories"), QStringLiteral("\\icons\\CLIP01.ICO"), {}}};
    for (const QString &file : filesOf(accessories))
        addFileItem(records, file);
    for (const QString &sub : subfoldersOf(accessories)) {
        const QStringList files = filesOf(sub);
        if (files.isEmpty())
            continue;
        addSeparator(records);
        for (const QString &file : files)
            addFileItem(records, file);
    }
    return records;
}

// A desktop keeps no Accessories folder among its applications; the
// applications it files under Utility are its accessories.
QVector<MenuRecord> utilityMenu(const QStringList &entries) {
    QVector<MenuRecord> records{{QStringLiteral("Accessories"), QStringLiteral("\\icons\\CLIP01.ICO"), {}}};
    for (const QString &entry : entries)
        addFileItem(records, entry);
    return records;
}

} // namespace

void frmAbout::GetExe(QString &Exe, QString &sTitle) {
    using platform::skipOnError;
    // Written while the sample write holds the menu folder's lock, which
    // keeps a start of another copy from taking it for a killed start's.
    const QString probe = kv::probeFile(kv::G().AppDir, Exe);
    skipOnError([&] {
        if (fs::exists(probe))
            fs::remove(probe);
        if (!fs::writeSafely(probe, kv::probeBytes()))
            fail();
    });
    QString program;
    skipOnError([&] {
        if (platform::shell().findExecutable(probe, program) <= 32)
            program.clear();
        program = Korvane2::TrimAtNull(program);
    });
    if (!program.isEmpty()) {
        Exe = program;
        skipOnError([&] {
            QString name = Korvane2::TrimAtNull(platform::shellDisplayName(program));
            if (name.size() >= 4 && name.at(name.size() - 4) == u'.')
                name.chop(4);
            if (!name.isEmpty())
                name[0] = name[0].toUpper();
            sTitle = name;
        });
    } else {
        Exe.clear();
    }
    skipOnError([&] {
        if (fs::exists(probe))
            fs::remove(probe);
    });
}

void frmAbout::IncludeCommonFiles() {
    kv::Globals &g = kv::G();
    SamplesComplete = false;
    try {
        platform::DoEvents();
        if (!fs::isFolder(g.MenusDir) && !fs::makeFolder(g.MenusDir))
            fail();
        // Entries of the user's own: nothing to write, and nothing failed.
        if (!kv::menuFiles(g.MenusDir, kv::MnuExt).isEmpty() ||
            !kv::menuFiles(g.MenusDir, kv::BtnExt).isEmpty()) {
            SamplesComplete = true;
            return;
        }

        const QString shipped = fs::findName(g.AppDir, kv::menuFileName(1, kv::MnuExt));
        if (!shipped.isEmpty()) {
            kv::MenusLock lock(g.MenusDir);
            const QString copy = fs::resolve(g.MenusDir, kv::menuFileName(1, kv::MnuExt));
            if (fs::exists(copy) && !fs::remove(copy))
                fail();
            if (!fs::copy(fs::join(g.AppDir, shipped), g.MenusDir + kv::menuFileName(1, kv::MnuExt)))
                fail();
        }

        int button = 1;
        auto writeButton = [&](const MenuRecord &record) {
            writeFile(g.MenusDir + kv::menuFileName(button, kv::BtnExt), {record});
            ++button;
        };
        writeButton({QStringLiteral("Net Search"), QStringLiteral("\\icons\\netsrch.ico"),
                     QStringLiteral("NetSearch")});
        writeButton({QStringLiteral("Find Files"), QStringLiteral("\\icons\\filefind.ico"),
                     QStringLiteral("FileFind")});
        ShowForms::ShowStartupProgress();
        // One program may open several of the kinds: it gets one button.
        QStringList programButtons;
        for (const char *ext : {"txt", "doc", "htm", "bmp"}) {
            QString exe = QLatin1String(ext), title;
            GetExe(exe, title);
            if (!exe.isEmpty() && kv::fitsField(exe, kv::NameWidth) && !programButtons.contains(exe)) {
                programButtons << exe;
                if (qstrcmp(ext, "htm") == 0) {
                    if (title.contains(QLatin1String("netscape"), Qt::CaseInsensitive))
                        title = QStringLiteral("Netscape");
                    if (title.contains(QLatin1String("IEXPLORE"), Qt::CaseInsensitive))
                        title = QStringLiteral("Internet Explorer");
                }
                writeButton({title, exe, exe});
            }
            ShowForms::ShowStartupProgress();
        }

        int menu = int(kv::menuFiles(g.MenusDir, kv::MnuExt).size()) + 1;
        auto writeMenu = [&](const QVector<MenuRecord> &records) {
            writeFile(g.MenusDir + kv::menuFileName(menu, kv::MnuExt), records);
            ++menu;
        };

        if (!Korvane2::GetSpecialFolderPath(0).isEmpty())
            writeMenu({{QStringLiteral("Desktop"), QStringLiteral("\\icons\\desktop.ico"), {}},
                       {QStringLiteral("Desktop Items"), QStringLiteral("\\icons\\desktop.ico"),
                        QStringLiteral("CSIDL_DESKTOP")}});
        ShowForms::ShowStartupProgress();

        const QString programs = Korvane2::GetSpecialFolderPath(2);
        if (!programs.isEmpty()) {
            const QStringList installed = platform::shownApplications();
            if (!installed.isEmpty() || !filesOf(programs).isEmpty() || !subfoldersOf(programs).isEmpty())
                writeMenu(programsMenu(programs, installed));
        }

        const QString recent = Korvane2::GetSpecialFolderPath(8);
        if (!recent.isEmpty()) {
            // Most Linux desktops keep recent documents in a list rather
            // than a folder; the shell library lists that list.
            const bool isFolder =
                fs::isFolder(recent) && kv::fitsField(recent + QStringLiteral("/*.*/u"), kv::ExeWidth);
            writeMenu({{QStringLiteral("Documents"), QStringLiteral("\\icons\\FOLDER21.ICO"), {}},
                       {QStringLiteral("Recent Documents Folder"),
                        isFolder ? recent : QStringLiteral("\\icons\\FOLDER21.ICO"),
                        isFolder ? recent + QStringLiteral("/*.*/u") : QStringLiteral("CSIDL_RECENT/u")}});
        }
        ShowForms::ShowStartupProgress();

        if (!programs.isEmpty()) {
            const QString accessories = programs + QStringLiteral("/Accessories/");
            if (!filesOf(accessories).isEmpty()) {
                writeMenu(accessoriesMenu(accessories));
            } else {
                const QStringList utilities = platform::applicationsInCategory(QStringLiteral("Utility"));
                if (!utilities.isEmpty())
                    writeMenu(utilityMenu(utilities));
            }
        }

        writeMenu({{QStringLiteral("Settings"), QStringLiteral("\\icons\\ctrpanel.ico"), {}},
                   {QStringLiteral("Settings Items"), QStringLiteral("\\icons\\ctrpanel.ico"),
                    QStringLiteral("CSIDL_CONTROLS")}});
        SamplesComplete = true;
    } catch (const platform::KvError &e) {
        platform::ui().msgBox(
            platform::withFileAndReason(
                QStringLiteral(
                    "The following error has occured while Korvane was trying to add sample entries.\r\n") +
                    e.Description,
                e),
            platform::mb::Information);
    } catch (const std::exception &e) {
        platform::ui().msgBox(
            QStringLiteral(
                "The following error has occured while Korvane was trying to add sample entries.\r\n") +
                QString::fromLocal8Bit(e.what()),
            platform::mb::Information);
    }
}
