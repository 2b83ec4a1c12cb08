#pragma once
// The option string: 32 characters "0"/"1" in G().OptionString, kept in
// kvane300.dat in the program folder.

#include <QString>

namespace Korvane2 {

inline const QString SettingsFileName = QStringLiteral("kvane300.dat");

/// The start's reading rule: 32 "0", overlaid with up to 32 bytes of the
/// file, every character other than "1" made "0"; what follows them is
/// ignored (and the next save writes 32 bytes). A missing file is created
/// empty. A settings file that exists but cannot be read (no permission,
/// a pipe, a folder) is reported and marks the run
/// (G().SettingsUnreadable): nothing cleans it up or overwrites it.
void ReadOptions();

/// Writes the 32 characters safely: the old file stays until the new one
/// is complete. Under the program folder's lock, the options this run
/// changed since it read the file (or since its last save) are applied
/// over what the file holds now, when that is what a save writes (32
/// bytes, each "0" or "1"); the others keep the file's, which another
/// copy of the program may have saved meanwhile. Any other file gets this
/// run's options whole. Throws platform::KvError (a write failure naming
/// the file) when it cannot be written. Writes nothing where the file
/// holds those bytes already, nor in a run whose settings file could not
/// be read.
void SaveOptions();

/// Whether option `pos` (1 to 32) is "1".
bool OptionOn(int pos);
/// Sets option `pos` (1 to 32) to "1" or "0"; only in memory.
void SetOption(int pos, bool on);

} // namespace Korvane2
