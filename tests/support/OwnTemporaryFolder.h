#pragma once
// The temporary folder of a test program and of every program it starts:
// a folder of its own inside the caller's, given to them all as TMPDIR,
// with the user's configuration, cache and runtime folders in it. Tests
// running side by side each have their own, so another program's files
// never count, and the real user's folders are never touched.
//
// When the process ends, whatever else is in the folder was left behind
// by a test: it is told on standard error and ends the process with
// status 1. The whole folder is removed either way.

namespace kvtest {

/// Makes the folder and sets the environment; false when no folder could
/// be made. Called first in main, before any test runs, so that the check
/// at the end comes after every object that lives as long as the process
/// (a folder such an object removes is gone by then).
bool useOwnTemporaryFolder(const char *program);

} // namespace kvtest
