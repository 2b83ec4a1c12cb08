#pragma once
// What the launcher needs of the Net Search window: bring it up. The
// window itself installs its implementation when it exists; until then
// (or when it cannot load) opening it fails with a KvError that the
// launcher's own error handling takes.

#include <QString>

namespace kv {

class NetSearchPort {
  public:
    virtual ~NetSearchPort() = default;
    /// Loads the window when it is not loaded (its load lays it out and
    /// shows it), then shows it normally, raises it and gives it the
    /// focus. Throws platform::KvError when the window cannot be loaded.
    virtual void showNetSearch() = 0;
};

/// The port in force; opening through an unset port throws KvError 429.
NetSearchPort *netSearchPort();
/// Installs `port` (not owned); nullptr clears it.
void setNetSearchPort(NetSearchPort *port);

/// Opens the Net Search window through the port in force.
void ShowNetSearch();

/// A test double counting the openings; `fail` makes them throw.
class NetSearchPortDouble : public NetSearchPort {
  public:
    NetSearchPortDouble() { setNetSearchPort(this); }
    ~NetSearchPortDouble() override { setNetSearchPort(nullptr); }
    int shown = 0;
    int fail = 0; // a KvError number to throw, 0 for none
    void showNetSearch() override;
};

} // namespace kv
