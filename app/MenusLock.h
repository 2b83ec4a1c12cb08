#pragma once
// The one lock of the menu folder. Every writer of Menus/ (a one-file
// rewrite, a new or removed file, a multi-file commit, the start's
// recovery) holds it from the read its change is made from to the write,
// so that another copy of the program sharing the program folder (on
// another display) can neither slip a write in between, which the later
// write would undo, nor change a file while a commit checks and swaps the
// set. It is an exclusive flock on the folder's own descriptor: the kernel
// drops it when the process ends, however it ends. The program folder's
// files that copies share and change from what they read (the settings
// file, the Net Search history) are written under the same lock of the
// program folder.
//
// flock locks taken through different open descriptors exclude each other
// even within one process, so a writer that holds the lock and calls
// another that takes it too (the staged commit) would wait for itself for
// ever. The lock is therefore re-entrant within the process: the first
// taker of a folder opens and locks it, later takers only count, and the
// last one to leave closes the descriptor, which releases it. It keeps
// other processes out, not other threads of this one: every writer of the
// menu files runs on the user-interface thread.

#include <QString>

namespace kv {

class MenusLock {
  public:
    enum class Wait { Yes, No };

    /// Takes the lock of `folder`, waiting while another process holds it;
    /// with Wait::No it gives up at once instead (busy()). An empty name,
    /// or a folder that cannot be opened, takes nothing: there is then no
    /// folder whose files another copy could be writing. The lock is that
    /// of the folder standing at the name when it is had: one replaced
    /// while this taker waited is locked again as it stands now.
    explicit MenusLock(const QString &folder, Wait wait = Wait::Yes);
    ~MenusLock();
    MenusLock(const MenusLock &) = delete;
    MenusLock &operator=(const MenusLock &) = delete;

    /// Whether this taker holds the lock (its share of it).
    bool held() const { return m_held; }
    /// Whether another process held the lock when Wait::No gave up.
    bool busy() const { return m_busy; }
    /// Leaves the lock before this object ends: a box is shown only once
    /// the lock is left, so that no other copy waits for the user.
    void unlock();

  private:
    unsigned long long m_device = 0, m_inode = 0;
    bool m_held = false;
    bool m_busy = false;
};

/// The folder a writer of `file` locks: the menu folder (kv::G().MenusDir)
/// when the file lies directly in it, where every menu file, expanded menu
/// and snapshot lives; "" for any other file, which takes no lock.
QString menusLockFolder(const QString &file);

} // namespace kv
