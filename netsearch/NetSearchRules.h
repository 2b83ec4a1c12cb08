#pragma once
// The rules of Net Search that need no window: the engine list's format,
// encoding a query, putting it into an engine's address template, and the
// ten-entry query history with its file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kvnetsearch {

inline const QString EngineFileName = QStringLiteral("netsrch.ini");
inline const QString EngineBackupName = QStringLiteral("anetsrch.org");
inline const QString HistoryFileName = QStringLiteral("nsearch.dat");
constexpr int HistorySize = 10;

struct Engine {
    QString name;
    QString urlTemplate; // "" when its entry had no address line
};

/// The engines of an engine list, in file order. A "NAME=" line (key in
/// any case, after trimming blanks) starts an engine; the line right after
/// it is always its address line, taken when it starts with "URL=",
/// dropped otherwise. Every other line is skipped. UTF-8, or Latin-1 when
/// the text is no valid UTF-8; CR LF or LF.
QList<Engine> ParseEngines(const QByteArray &text);

/// The query as it is searched and stored: line breaks taken out (a query
/// is one line of the history file), blanks trimmed from both ends.
QString CleanQuery(const QString &typed);

/// Encodes a query for an address: a blank becomes "+", "*", "-", "." and
/// letters and digits stay, every other printable ASCII character becomes
/// "%XX"; control characters and everything beyond ASCII become the
/// "%XX" bytes of their UTF-8 form. Hex digits are upper case.
QString EncodeQuery(const QString &query);

/// The address for an encoded query: the template's text before its first
/// "[", the query, and the text after its first "]". Nothing when the
/// template is no web address ("http://" or "https://" before the "["), or
/// has no "[", no "]", or a "]" before the "[".
std::optional<QString> SearchAddress(const QString &urlTemplate, const QString &encodedQuery);

/// The history a history file holds, oldest first: every line is one query
/// (an empty one too), and of more than ten only the last ten remain.
QStringList ParseHistory(const QByteArray &text);
/// The history to save when another copy of the program may have saved
/// its own since this window read the file: what the file holds now
/// (`stored`, oldest first), then each of `added` that it does not hold,
/// in order; of more than ten only the last ten remain.
QStringList MergeHistory(const QStringList &stored, const QStringList &added);
/// The history file's text: one query per line, oldest first, CR LF.
QByteArray HistoryText(const QStringList &history);

} // namespace kvnetsearch
