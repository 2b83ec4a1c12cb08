#include "platform/KvError.h"

#include "platform/FileSeam.h"
#include "platform/ShownName.h"

namespace platform {

KvError::KvError(int number, const QString &description)
    : std::runtime_error(description.toStdString()), Number(number), Description(description) {}

KvError fileFailure(int number, const QString &path) {
    KvError e(number, errorDescription(number));
    e.File = path;
    e.Reason = fs::lastError();
    return e;
}

KvError writeFailure(const QString &path) { return fileFailure(err::PathFileAccessError, path); }

KvError lastFileFailure(int number) { return fileFailure(number, fs::lastFailedPath()); }

QString errorDescription(int number) {
    switch (number) {
    case err::InvalidProcedureCall:
        return QStringLiteral("Invalid procedure call or argument");
    case err::BadFileName:
        return QStringLiteral("Bad file name or number");
    case err::FileNotFound:
        return QStringLiteral("File not found");
    case err::FileAlreadyOpen:
        return QStringLiteral("File already open");
    case err::DiskFull:
        return QStringLiteral("Disk full");
    case err::PermissionDenied:
        return QStringLiteral("Permission denied");
    case err::PathFileAccessError:
        return QStringLiteral("Path/File access error");
    case err::PathNotFound:
        return QStringLiteral("Path not found");
    case err::ObjectVariableNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case err::ObjectRequired:
        return QStringLiteral("Object required");
    case err::CannotCreateObject:
        return QStringLiteral("ActiveX component can't create object");
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

QString formatError(const KvError &e) {
    return QStringLiteral("Error: %1 - %2").arg(e.Description).arg(e.Number);
}

QString withFileAndReason(const QString &fixedText, const KvError &e) {
    if (e.File.isEmpty())
        return fixedText;
    return fixedText +
           QStringLiteral("\r\nFile \"%1\": %2.").arg(shownName(e.File), reasonAbout(e.File, e.Reason));
}

QString unavailableReport(const KvError &e) {
    return withFileAndReason(QStringLiteral("File/Device unavailable."), e);
}

} // namespace platform
