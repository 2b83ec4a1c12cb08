#pragma once
// GLib reads HOME and the XDG folders once per process and keeps them, and
// GIO finds desktop entries and default applications there. A test that
// moves the home (a throw-away desktop, the sandbox of real starts) tells
// GLib the environment it set, so GIO's view follows it whatever test of
// the process ran first.

namespace kvtest {

/// Points GLib's HOME and XDG folders at what the environment names now
/// (the freedesktop defaults under HOME where a variable is unset).
void glibFollowsTheEnvironment();

} // namespace kvtest
