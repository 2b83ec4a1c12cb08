/*
 * Builds the main menu's thirteen fixed records and writes them to mainmenu.dat; WriteMainMenu
 * writes MainMenuRecords' list as it stands, so the order of that list is the order in the file.
 */
#include "app/ShowForms_mainmenu.h"

#include "app/MenuRecord.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"

namespace ShowForms {

QVector<kv::MenuRecord> MainMenuRecords() {
    // Separator rows carry this marker as their second field and have no text of their own.
    const QString separator = QStringLiteral("MenuLineSeparator");
    // Record 1 stands for the button itself; the menu shows records 2 on.
    return {
        {{}, {}, {}},
        {QStringLiteral("Customize..."), QStringLiteral("imgIcons cust"), {}},
        {QStringLiteral("Refresh All"), {}, {}},
        {QStringLiteral("Auto Hide"), QStringLiteral("xCircle"), {}},
        {{}, separator, {}},
        {QStringLiteral("Help Topics"), QStringLiteral("imgIcons help"), {}},
        {QStringLiteral("About..."), {}, {}},
        {{}, separator, {}},
        {QStringLiteral("Normal"), {}, {}},
        {QStringLiteral("Full Screen"), {}, {}},
        {QStringLiteral("Minimize"), {}, {}},
        {{}, separator, {}},
        {QStringLiteral("Exit"), {}, {}},
    };
}

void WriteMainMenu(const QString &folder) {
    const QVector<kv::MenuRecord> records = MainMenuRecords();
    const QString path = platform::fs::join(folder, MainMenuFileName);
    // A false return from writeRecords becomes a KvError naming the full path of the file.
    if (!kv::writeRecords(path, records))
        throw platform::writeFailure(path);
}

} // namespace ShowForms
