#pragma once
// The error convention. Routines that "pass the failure to the caller"
// throw KvError; routines that "skip a failing step" wrap each step in
// skipOnError, which swallows the failure and lets the routine go on.

#include <QString>
#include <stdexcept>

namespace platform {

/// A failure carrying the toolkit's error number and its description, the
/// two things Korvane's messages show ("Error: <description> - <number>").
class KvError : public std::runtime_error {
  public:
    KvError(int number, const QString &description);
    int Number;
    QString Description;
    // For a file that could not be written: the file and the system's
    // reason, so that the report can name both.
    QString File;
    QString Reason;
};

/// Error 75 for a file that could not be written, carrying the file and
/// the reason the file seam gave for its last failure.
KvError writeFailure(const QString &path);
/// Error `number` for an operation on `path` that failed, carrying the
/// file and the reason the file seam gave for its last failure.
KvError fileFailure(int number, const QString &path);
/// Error `number` for the file seam's last failure: its file and reason.
KvError lastFileFailure(int number);

// The toolkit's error numbers that Korvane's code tests or shows.
namespace err {
constexpr int InvalidProcedureCall = 5;
constexpr int ObjectVariableNotSet = 91;
constexpr int FileNotFound = 53;
constexpr int BadFileName = 52;
constexpr int FileAlreadyOpen = 55;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
constexpr int ObjectRequired = 424;
constexpr int CannotCreateObject = 429;
} // namespace err

/// The toolkit's own text for an error number ("File not found" for 53).
QString errorDescription(int number);

/// "Error: <description> - <number>", the form several routines report.
QString formatError(const KvError &e);

/// The one form of every report of a failure: the routine's own fixed
/// text, then, when the failure concerns a file, a line naming the file
/// and the system's reason:
///   <fixedText>
///   File "<path>": <reason>.
/// The path is shown in the bounded form of platform/ShownName.h.
QString withFileAndReason(const QString &fixedText, const KvError &e);

/// The report of a file or device that could not be used (errors 53 and
/// 52: a program or file missing, a start refused): "File/Device
/// unavailable.", with the file and reason where `e` names them.
QString unavailableReport(const KvError &e);

/// Runs one step; a KvError or other exception is swallowed. Returns
/// whether the step completed.
template <class Step> bool skipOnError(Step &&step) {
    try {
        step();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace platform
