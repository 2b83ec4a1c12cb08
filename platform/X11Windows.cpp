#include "platform/X11Windows.h"

#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/OwnedFolder.h"
#include "platform/RunningCopies.h"
#include "platform/XcbConnection.h"
#include "platform/XdgDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSysInfo>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {
namespace {

// The message type a second copy sends to the running copy's marker window.
constexpr char SizeRestoredAtomName[] = "_KV_SIZE_RESTORED";
// The property of the running copy's restore window that names its process
// and its locks (runningCopyMark), as text.
constexpr char RunningCopyAtomName[] = "_KV_RUNNING_COPY";
constexpr quint32 IconicState = 3; // ICCCM WM_STATE

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray bytes;
    bool present() const { return type != XCB_ATOM_NONE; }
};

// Up to 4096 32-bit units of the property, as much as any title holds.
xcb_get_property_cookie_t askProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property) {
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

Property propertyOf(xcb_connection_t *c, xcb_get_property_cookie_t asked) {
    Property p;
    XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, asked, nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return p;
    p.type = r->type;
    p.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                         xcb_get_property_value_length(r.get()));
    return p;
}

Property readProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property) {
    return property == XCB_ATOM_NONE ? Property{} : propertyOf(c, askProperty(c, w, property));
}

// A window's title: its _NET_WM_NAME (UTF-8), else its WM_NAME (Latin-1).
QString titleFrom(const Property &utf8, const Property &latin1) {
    return utf8.bytes.isEmpty() ? QString::fromLatin1(latin1.bytes) : QString::fromUtf8(utf8.bytes);
}

// A pop-up (override-redirect), or a window that is gone.
bool isOverrideRedirect(xcb_connection_t *c, xcb_get_window_attributes_cookie_t asked) {
    XcbReply<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(c, asked, nullptr));
    return !r || r->override_redirect;
}

quint32 firstCard32(const Property &p) {
    if (p.bytes.size() < 4)
        return 0;
    quint32 v;
    memcpy(&v, p.bytes.constData(), 4);
    return v;
}

// Which process made a window, asked of the X server: X-Resource 1.2's
// QueryClientIds for the client that made it, with the local client's
// process id. Written out here from the protocol rather than taken from
// libxcb-res, a library the toolkit does not load, which every start would
// load too and which a machine the program folder is copied to need not
// have.
xcb_extension_t XResource{"X-Resource", 0};
constexpr uint8_t QueryClientIds = 4;
constexpr uint32_t LocalClientPidMask = 1u << 1;

// Asks for the process behind the client that made `window` (any resource
// of a client names it). Only where the server has the extension: a
// request of an extension it lacks closes the connection.
unsigned askMaker(xcb_connection_t *c, xcb_window_t window) {
    struct {
        uint8_t major = 0, minor = QueryClientIds; // the major opcode and
        uint16_t length = 0;                       // the length are xcb's
        uint32_t specs = 1;
        uint32_t client = 0, mask = LocalClientPidMask;
    } request;
    request.client = window;
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t protocol{1, &XResource, QueryClientIds, 0};
    return xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// The process id in the answer to askMaker, 0 where the server gives none:
// a client from another machine, the server's own window, a server that
// refuses the request. The answer lists values (each: client, mask, a
// length in bytes, then the value) after its 32-byte header.
qint64 makerOf(xcb_connection_t *c, unsigned asked) {
    XcbReply<uint8_t> r(static_cast<uint8_t *>(xcb_wait_for_reply(c, asked, nullptr)));
    if (!r)
        return 0;
    const auto word = [&](std::size_t at) {
        uint32_t v;
        memcpy(&v, r.get() + at, 4);
        return v;
    };
    const std::size_t size = 32 + std::size_t(word(4)) * 4;
    qint64 pid = 0;
    int pids = 0;
    std::size_t at = 32;
    for (uint32_t n = word(8); n > 0 && at + 12 <= size; --n) {
        const uint32_t mask = word(at + 4), length = word(at + 8);
        at += 12;
        if (length > size - at)
            return 0;
        if (mask == LocalClientPidMask && length == 4) {
            pid = word(at);
            ++pids;
        }
        at += length;
    }
    // One client was asked about: more than one answer names none for sure.
    return pids == 1 ? pid : 0;
}

// The descriptors of the locks this process holds as the running copy
// (claimSingleInstance), for the whole run.
std::vector<int> g_held;
// The program whose one copy the claim is for ("" before any claim): the
// running copy a start looks for holds that program's lock.
QString g_claimed;

// A window of this user's: made by a local process of this user.
bool madeByThisUser(const QByteArray &, qint64 maker) { return isThisUsersProcess(maker); }

class X11DesktopWindows final : public DesktopWindows {
  public:
    std::optional<TopLevelWindow> findByTitle(const QString &title) override {
        const QList<TopLevelWindow> found = find(title, madeByThisUser, false, true);
        return found.isEmpty() ? std::nullopt : std::optional(found.first());
    }

    QList<TopLevelWindow> findAnotherCopy(const QString &title) override {
        // The lock of this display's key, in the places this start names
        // for it: a copy on another display holds its own display's.
        const RunningCopyLocks locks = claimedCopyLocks();
        return find(
            title, [&](const QByteArray &mark, qint64 maker) { return isRunningCopy(mark, maker, locks); },
            true, false);
    }

    // Puts `mark` on `window` of the toolkit's connection.
    bool mark(xcb_window_t window, const QByteArray &mark) {
        if (!connect())
            return false;
        if (!m_runningCopy)
            m_runningCopy = atom(RunningCopyAtomName);
        if (!m_runningCopy)
            return false;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, m_runningCopy, XCB_ATOM_STRING, 8,
                            uint32_t(mark.size()), mark.constData());
        xcb_flush(m_c);
        return true;
    }

    QList<ClientWindow> clientWindows() override {
        QList<ClientWindow> out;
        if (!connect())
            return out;
        Property list = readProperty(m_c, m_root, atom("_NET_CLIENT_LIST_STACKING"));
        if (!list.present())
            list = readProperty(m_c, m_root, atom("_NET_CLIENT_LIST"));
        const qsizetype count = list.bytes.size() / 4;
        const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
        // The stacking list runs bottom to top.
        for (qsizetype i = count - 1; i >= 0; --i) {
            xcb_window_t w;
            memcpy(&w, list.bytes.constData() + i * 4, 4);
            ClientWindow c;
            c.id = w;
            c.title = titleOf(w);
            c.transient = firstCard32(readProperty(m_c, w, XCB_ATOM_WM_TRANSIENT_FOR)) != 0;
            const Property wmState = readProperty(m_c, w, atom("WM_STATE"));
            c.iconic = wmState.present() && firstCard32(wmState) == IconicState;
            const Property netState = readProperty(m_c, w, atom("_NET_WM_STATE"));
            for (qsizetype k = 0; k + 4 <= netState.bytes.size(); k += 4) {
                xcb_atom_t a;
                memcpy(&a, netState.bytes.constData() + k, 4);
                if (a == hidden)
                    c.iconic = true;
            }
            XcbReply<xcb_get_window_attributes_reply_t> attrs(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
            c.visible = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE && !c.iconic;
            out << c;
        }
        return out;
    }

    quint32 activeWindow() override {
        if (!connect())
            return 0;
        return firstCard32(readProperty(m_c, m_root, atom("_NET_ACTIVE_WINDOW")));
    }

    bool focusAwaitsWindowManager() override {
        // The toolkit's own connection: the closing window's unmap, sent on
        // it, is done before this question is answered.
        xcb_connection_t *c = xcbConnection();
        if (!c || !connect() || !firstCard32(readProperty(m_c, m_root, atom("_NET_SUPPORTING_WM_CHECK"))))
            return false;
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
        return focus && (focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
                         focus->focus == m_root);
    }

    void sendSizeRestored(quint32 window) override {
        if (!connect())
            return;
        // An empty event mask delivers the message to the window's owner.
        sendClientMessage(window, atom(SizeRestoredAtomName), 0, {0, 0, 0, 0, 0});
    }

    void activate(quint32 window) override {
        if (!connect())
            return;
        // Source 2: a pager acting for the user, which window managers obey
        // without focus-stealing prevention.
        sendClientMessage(window, atom("_NET_ACTIVE_WINDOW"),
                          XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                          {2, XCB_CURRENT_TIME, 0, 0, 0}, m_root);
    }

  private:
    // The toolkit's connection, and never one of our own: a start asks for
    // a running copy's window on it without paying for a connection's
    // set-up, and where the toolkit runs another platform than X11 (the
    // unit tests' offscreen one) no display is reached at all, whatever
    // $DISPLAY names. Before, a connection of our own there read and
    // changed the caller's desktop.
    bool connect() {
        xcb_connection_t *c = xcbConnection();
        if (m_c != c)
            forget(); // none yet, or the toolkit's connection has closed
        if (!c)
            return false;
        if (m_c)
            return true;
        // The screen the toolkit's connection was made for: the one
        // $DISPLAY names.
        int screenNumber = 0;
        char *host = nullptr;
        int display = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screenNumber))
            free(host);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        m_c = c;
        m_root = screens.data->root;
        return true;
    }

    void forget() {
        m_c = nullptr;
        m_wmState = m_netWmName = m_runningCopy = XCB_ATOM_NONE;
    }

    xcb_atom_t atom(const char *name) { return xcbAtom(m_c, name); }

    // The atoms every walk asks for, interned together once for the
    // connection: an atom asked for each window cost a round trip each.
    void internClientAtoms() {
        const std::vector<xcb_atom_t> atoms =
            xcbAtoms(m_c, {"WM_STATE", "_NET_WM_NAME", RunningCopyAtomName});
        m_wmState = atoms[0];
        m_netWmName = atoms[1];
        m_runningCopy = atoms[2];
    }

    // A top-level window, and the managed client a window manager's frame
    // holds in it.
    struct TopLevel {
        xcb_window_t id = 0;
        bool popup = false;                 // override-redirect: no frame, no client
        std::optional<xcb_window_t> client; // none found: the window stands for itself
        std::optional<quint32> state;       // the client's WM_STATE
    };
    // How deep below a top-level window its client is looked for.
    static constexpr int ClientDepth = 3;

    // The top-level windows, topmost first, each with its client: the first
    // window that carries WM_STATE, looked for depth first and topmost
    // first down to ClientDepth levels below it. A window outside any frame
    // (never shown, or hidden again) carries none and stands for itself.
    // Every start asks (its single-instance claim), a desktop has dozens of
    // top-level windows, and replies awaited one window at a time cost a
    // start about half a millisecond a window (16 ms with 30 windows framed
    // by openbox): so the searches of all the top-level windows go on side
    // by side, each asking for its next window in one batch with the
    // others, and the walk waits for as many replies in turn as the longest
    // search looks at windows (two for a frame), not for all of them.
    std::vector<TopLevel> topLevels() {
        std::vector<TopLevel> tops;
        // The top-level windows asked for with the atoms, in one round trip.
        const xcb_query_tree_cookie_t asked = xcb_query_tree(m_c, m_root);
        if (!m_wmState)
            internClientAtoms();
        XcbReply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(m_c, asked, nullptr));
        const xcb_window_t *children = r ? xcb_query_tree_children(r.get()) : nullptr;
        // query_tree lists children bottom to top.
        for (int i = r ? xcb_query_tree_children_length(r.get()) - 1 : -1; i >= 0; --i)
            tops.emplace_back().id = children[i];
        // Each search's windows still to look at, with their depth below
        // the top-level window; the last is the next.
        std::vector<std::vector<std::pair<xcb_window_t, int>>> pending(tops.size());
        for (std::size_t i = 0; i < tops.size(); ++i)
            pending[i].emplace_back(tops[i].id, 0);
        struct Step {
            std::size_t top;
            int depth;
            xcb_window_t window;
            xcb_get_property_cookie_t state;
            std::optional<xcb_query_tree_cookie_t> children;        // asked with the state, used without it
            std::optional<xcb_get_window_attributes_cookie_t> kind; // the top-level window's own
        };
        for (std::vector<Step> steps;; steps.clear()) {
            for (std::size_t i = 0; i < tops.size(); ++i) {
                if (pending[i].empty())
                    continue;
                const auto [w, depth] = pending[i].back();
                pending[i].pop_back();
                Step step{i,
                          depth,
                          w,
                          xcb_get_property(m_c, 0, w, m_wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 2),
                          std::nullopt,
                          std::nullopt};
                if (depth < ClientDepth)
                    step.children = xcb_query_tree(m_c, w);
                if (depth == 0)
                    step.kind = xcb_get_window_attributes(m_c, w);
                steps.push_back(step);
            }
            if (steps.empty())
                return tops;
            for (const Step &step : steps) {
                TopLevel &top = tops[step.top];
                if (step.kind)
                    top.popup = isOverrideRedirect(m_c, *step.kind);
                const Property state = propertyOf(m_c, step.state);
                XcbReply<xcb_query_tree_reply_t> kids(
                    step.children ? xcb_query_tree_reply(m_c, *step.children, nullptr) : nullptr);
                if (top.popup) // no frame: nothing in it is looked at
                    continue;
                if (state.present()) {
                    top.client = step.window;
                    top.state = firstCard32(state);
                    pending[step.top].clear();
                } else if (kids) {
                    // Bottom to top: the topmost is looked at next.
                    const xcb_window_t *ids = xcb_query_tree_children(kids.get());
                    for (int j = 0; j < xcb_query_tree_children_length(kids.get()); ++j)
                        pending[step.top].emplace_back(ids[j], step.depth + 1);
                }
            }
        }
    }

    // The top-level windows, topmost first, titled `title` (ignoring case)
    // that `judge` takes by their maker and, with `withMark`, their running
    // copy's mark (empty where a window carries none); the first alone where
    // `firstOnly`. The maker is the process behind the connection the
    // window was made on, as the X server knows it from the kernel
    // (X-Resource's client ids: the peer of a local socket; 0 where the
    // server names none, as for a client over TCP). Every window's title is
    // asked at once; the makers and marks of the windows of the title alone
    // in one batch more, so a start that finds none (every first copy's)
    // waits for nothing more.
    QList<TopLevelWindow> find(const QString &title,
                               const std::function<bool(const QByteArray &mark, qint64 maker)> &judge,
                               bool withMark, bool firstOnly) {
        if (title.isEmpty() || !connect())
            return {};
        // Answered with the walk's first reply, once for the connection.
        xcb_prefetch_extension_data(m_c, &XResource);
        const std::vector<TopLevel> tops = topLevels();
        const xcb_query_extension_reply_t *res = xcb_get_extension_data(m_c, &XResource);
        const bool makersKnown = res && res->present;
        struct Asked {
            xcb_window_t client;
            std::optional<quint32> state;
            std::optional<xcb_get_window_attributes_cookie_t> attributes;
            xcb_get_property_cookie_t utf8Title, title;
        };
        std::vector<Asked> asked;
        for (const TopLevel &top : tops) {
            if (top.popup)
                continue;
            const xcb_window_t client = top.client.value_or(top.id);
            Asked a{client, top.state, std::nullopt, askProperty(m_c, client, m_netWmName),
                    askProperty(m_c, client, XCB_ATOM_WM_NAME)};
            if (client != top.id)
                a.attributes = xcb_get_window_attributes(m_c, client);
            asked.push_back(a);
        }
        // Every reply is read: a reply never read stays queued on the
        // connection.
        struct Candidate {
            TopLevelWindow window;
            std::optional<unsigned> maker;
            std::optional<xcb_get_property_cookie_t> mark;
        };
        std::vector<Candidate> candidates;
        for (const Asked &a : asked) {
            const bool popup = a.attributes && isOverrideRedirect(m_c, *a.attributes);
            const QString name = titleFrom(propertyOf(m_c, a.utf8Title), propertyOf(m_c, a.title));
            if (popup || name.isEmpty() || name.compare(title, Qt::CaseInsensitive) != 0)
                continue;
            Candidate c{TopLevelWindow{a.client, name, a.state == IconicState}, std::nullopt, std::nullopt};
            if (makersKnown)
                c.maker = askMaker(m_c, a.client);
            if (withMark && m_runningCopy)
                c.mark = xcb_get_property(m_c, 0, a.client, m_runningCopy, XCB_ATOM_STRING, 0, 64);
            candidates.push_back(c);
        }
        QList<TopLevelWindow> found;
        for (const Candidate &c : candidates) {
            const qint64 maker = c.maker ? makerOf(m_c, *c.maker) : 0;
            const QByteArray mark = c.mark ? propertyOf(m_c, *c.mark).bytes : QByteArray();
            if ((firstOnly && !found.isEmpty()) || !judge(mark, maker))
                continue;
            found << c.window;
        }
        return found;
    }

    QString titleOf(xcb_window_t w) {
        const Property utf8 = readProperty(m_c, w, atom("_NET_WM_NAME"));
        return titleFrom(utf8, utf8.bytes.isEmpty() ? readProperty(m_c, w, XCB_ATOM_WM_NAME) : Property{});
    }

    void sendClientMessage(xcb_window_t w, xcb_atom_t type, uint32_t mask, std::array<uint32_t, 5> data,
                           xcb_window_t destination = XCB_WINDOW_NONE) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = type;
        for (int i = 0; i < 5; ++i)
            ev.data.data32[i] = data[i];
        // Checked, and its answer dropped unread: on the toolkit's
        // connection an error (a window gone meanwhile) would otherwise
        // reach the toolkit as an event, which prints it.
        const xcb_void_cookie_t sent =
            xcb_send_event_checked(m_c, 0, destination == XCB_WINDOW_NONE ? w : destination, mask,
                                   reinterpret_cast<const char *>(&ev));
        xcb_discard_reply(m_c, sent.sequence);
        xcb_flush(m_c);
    }

    xcb_connection_t *m_c = nullptr; // the toolkit's
    xcb_window_t m_root = 0;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_runningCopy = XCB_ATOM_NONE;
};

DesktopWindows *g_override = nullptr;

X11DesktopWindows &x11DesktopWindows() {
    static X11DesktopWindows real;
    return real;
}

} // namespace

void waitForFocusHandedOn(const QWidget *hidden, int maxMs) {
    if (!hidden || !hidden->internalWinId())
        return;
    const quint32 id = quint32(hidden->internalWinId());
    // Events run while it waits: a pump of the operation that waits. Its
    // looks, 5 ms apart at least, are counted, as waitForFocusFallback's.
    PumpScope pump;
    for (int looks = maxMs / 5; looks > 0 && desktopWindows().activeWindow() == id; --looks) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

void waitForFocusFallback(int maxMs) {
    // Looks 5 ms apart, counted rather than timed: a program held a moment
    // (a loaded machine stops it) has not waited for the window manager
    // meanwhile, and does not give up before the window manager's turn.
    for (int looks = maxMs / 5; looks > 0 && desktopWindows().focusAwaitsWindowManager(); --looks)
        QThread::msleep(5);
}

DesktopWindows &desktopWindows() { return g_override ? *g_override : x11DesktopWindows(); }

QByteArray thisCopysMark() {
    QList<QByteArray> files;
    for (int fd : g_held)
        if (const QByteArray file = lockedFileName(fd); !file.isEmpty())
            files << file;
    return files.isEmpty() ? QByteArray() : runningCopyMark(::getpid(), files);
}

bool markAsRunningCopy(QWidget &window) {
    const QByteArray mark = thisCopysMark();
    return !mark.isEmpty() && x11DesktopWindows().mark(xcb_window_t(window.winId()), mark);
}

void setDesktopWindows(DesktopWindows *windows) { g_override = windows; }

SizeRestoredFilter::SizeRestoredFilter(const QWidget *window, std::function<void()> onRestored)
    : m_window(window), m_onRestored(std::move(onRestored)) {}

bool SizeRestoredFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    if (m_atom == 0)
        m_atom = xcbAtom(c, SizeRestoredAtomName);
    auto *cm = reinterpret_cast<xcb_client_message_event_t *>(event);
    if (cm->type != m_atom || cm->window != quint32(m_window->winId()))
        return false;
    if (m_onRestored)
        m_onRestored();
    return true;
}

namespace {

// Whether `host`, as the X connection reads it from a display's name,
// reaches this machine's own X server: none (the local socket), "unix",
// the loopback names and addresses, and this machine's name. A display of
// this machine is one server however it is named: it answers on its local
// socket, and where it listens on TCP, on port 6000 and its number of every
// address of the machine. No name is looked up: a start asks no resolver.
bool isThisMachine(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty() || host.compare(QLatin1String("unix"), Qt::CaseInsensitive) == 0)
        return true;
    for (const char *loopback : {"localhost", "localhost.localdomain", "localhost6",
                                 "localhost6.localdomain6", "ip6-localhost", "ip6-loopback"})
        if (host.compare(QLatin1String(loopback), Qt::CaseInsensitive) == 0)
            return true;
    const QByteArray name = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, name.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, name.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString displayKey(const QString &display) {
    // The key follows the X connection's own reading of the name (which
    // drops a protocol before a slash), and the screen number after the
    // dot never makes another display.
    char *host = nullptr;
    int number = 0;
    const QByteArray raw = display.trimmed().toLocal8Bit();
    if (raw.isEmpty() || !xcb_parse_display(raw.constData(), &host, &number, nullptr)) {
        QString key = display.trimmed();
        for (QChar &ch : key)
            if (!ch.isLetterOrNumber())
                ch = u'_';
        return key;
    }
    QString name = QString::fromLocal8Bit(host);
    free(host);
    if (isThisMachine(name))
        return QString::number(number);
    for (QChar &ch : name)
        if (!ch.isLetterOrNumber() && ch != u'.' && ch != u'-')
            ch = u'_';
    return name.toLower() + u'_' + QString::number(number);
}

bool setServerBackground(QWidget *window, const QImage &image) {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window || image.isNull())
        return false;
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    const auto win = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr);
    if (!geometry)
        return false;
    const uint8_t depth = geometry->depth;
    free(geometry);
    if (depth != 24 && depth != 32)
        return false;
    const QImage rgb =
        image.convertToFormat(depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, depth, pixmap, win, uint16_t(rgb.width()), uint16_t(rgb.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands of rows, each well inside the smallest request size a server allows.
    const int rowsPerBand = std::max(1, 60000 / int(rgb.bytesPerLine()));
    for (int top = 0; top < rgb.height(); top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, rgb.height() - top);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(rgb.width()), uint16_t(rows), 0,
                      int16_t(top), 0, depth, uint32_t(rows * rgb.bytesPerLine()), rgb.constScanLine(top));
    }
    xcb_change_window_attributes(c, win, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap); // the window keeps it while it is its background
    xcb_flush(c);
    return true;
}

bool keepOutOfTaskLists(QWidget &window, Workspaces workspaces) {
    xcb_connection_t *c = xcbConnection();
    // A shown window's states belong to the window manager: they change
    // only by request, and every caller asks before the window is mapped.
    if (!c || window.isVisible())
        return false;
    const auto win = xcb_window_t(window.winId());
    const xcb_atom_t state = xcbAtom(c, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    if (XcbReply<xcb_get_property_reply_t> r{
            xcb_get_property_reply(c, xcb_get_property(c, 0, win, state, XCB_ATOM_ATOM, 0, 64), nullptr)};
        r && r->type == XCB_ATOM_ATOM && r->format == 32) {
        const auto *held = static_cast<const xcb_atom_t *>(xcb_get_property_value(r.get()));
        atoms.assign(held, held + xcb_get_property_value_length(r.get()) / int(sizeof(xcb_atom_t)));
    }
    std::vector<const char *> wanted{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    if (workspaces == Workspaces::All)
        wanted.push_back("_NET_WM_STATE_STICKY");
    for (const char *name : wanted) {
        const xcb_atom_t a = xcbAtom(c, name);
        if (std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    }
    // On the toolkit's own connection: the map request it sends later is
    // handled after this change, and the toolkit adds its own states to
    // these when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                        atoms.data());
    if (workspaces == Workspaces::All) {
        // The window manager takes the workspace from this property when
        // it maps the window; 0xFFFFFFFF is every workspace.
        const uint32_t everyWorkspace = 0xFFFFFFFFu;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, xcbAtom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                            32, 1, &everyWorkspace);
    }
    xcb_flush(c);
    return true;
}

namespace {

QString lockPathIn(const QString &folder, const QString &name, const QString &display) {
    return QDir(folder).filePath(
        QStringLiteral("%1-%2-%3.lock").arg(name).arg(getuid()).arg(displayKey(display)));
}

// The lock's second place: the program's own cache folder, which no other
// user writes. A cache folder may be shared by several machines (a home
// on a network), so the lock there names the machine too.
QString cacheLockPath(const QString &name, const QString &display) {
    return QDir(xdg::programCacheDir())
        .filePath(QStringLiteral("%1-%2-%3-%4.lock")
                      .arg(name)
                      .arg(getuid())
                      .arg(QSysInfo::machineHostName(), displayKey(display)));
}

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why the file of `st` at `path` may not hold the lock, "" when it may:
// only a regular file of the user's. A link is not followed (one to a pipe
// would be opened read-write, one that leads nowhere would make a file
// where it leads), nothing waits for a pipe's other end, and a file
// another user put there is one they can hold too, to keep the program
// from starting.
QString lockFileFault(const QString &path, const struct stat &st) {
    const QString quoted = u'"' + path + u'"';
    if (S_ISLNK(st.st_mode))
        return quoted + QStringLiteral(" is a link, not a file");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is %2, not a file").arg(quoted, fs::kindName(st.st_mode));
    if (st.st_uid != geteuid())
        return quoted + QStringLiteral(" belongs to another user");
    return {};
}

// What stands at `path` (a link not followed) judged by lockFileFault;
// "" for nothing there too, where the lock file is made.
QString lockNameFault(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return lockFileFault(path, st);
    const int error = errno;
    return error == ENOENT ? QString()
                           : QStringLiteral("\"%1\" cannot be looked at (%2)").arg(path, systemText(error));
}

// The cache folder as the lock needs it, made before any lock is claimed
// by the rule the splash's picture is written by (platform/OwnedFolder.h):
// whatever else stands at its name (a link, a file, a pipe) is set aside,
// said in `aside`, and a real folder made in its place. Left to the
// picture's write, that came after a copy had started without this lock,
// and the next start found a real folder and a free lock there. A folder
// made here is private, whatever the umask. Why the folder may not hold
// the lock, "" when it may: a real folder of the user's that no one else
// may write.
QString cacheFolderFault(const QString &folder, fs::SetAside *aside) {
    if (!fs::isOwnFolder(folder)) {
        if (!fs::ownFolder(folder, aside))
            return QStringLiteral("\"%1\" cannot be made (%2)").arg(folder, fs::lastError());
        // On the folder itself: a link put at the name meanwhile is not followed.
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    return xdg::detail::notOwnFolder(folder, 0, 022, QStringLiteral("may be written by others"));
}

// One place of the lock: its file, and why no lock is held there ("" while
// one may be). A copy holds the lock in both places where it can, and a
// second start finds the first by either: the runtime folder's alone is
// lost when a cleaner of old temporary files removes the folder or the
// file (a second start then makes a fresh one), the cache folder's alone
// is none where that folder is refused.
struct LockPlace {
    QString path;
    QString fault;
};

struct LockPlaces {
    LockPlace runtime;
    LockPlace cache;
};

// Where the lock of `name` on `display` lives, the one choice that the
// claim and singleInstanceLockPaths share: the runtime folder, when it is
// the user's private one and nothing but a regular file of the user's
// stands at the lock's name; the cache folder by the same rules. What
// another user puts in the temporary folder is never followed.
LockPlaces lockPlaces(const QString &name, const QString &display, fs::SetAside *aside) {
    LockPlaces places;
    const QString runtime = xdg::runtimeDir(&places.runtime.fault);
    if (!runtime.isEmpty()) {
        places.runtime.path = lockPathIn(runtime, name, display);
        places.runtime.fault = lockNameFault(places.runtime.path);
    }
    places.cache.path = cacheLockPath(name, display);
    places.cache.fault = cacheFolderFault(xdg::programCacheDir(), aside);
    if (places.cache.fault.isEmpty())
        places.cache.fault = lockNameFault(places.cache.path);
    return places;
}

enum class Lock { Taken, HeldByAnother, Failed };

// Takes the lock at `place` (judged usable) into `fd`; a failure says why
// in place.fault. Opened as lockFileFault allows and looked at again on
// the descriptor: the name may have changed since it was judged.
Lock takeLock(LockPlace &place, int &fd) {
    const QString &path = place.path;
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0600);
    if (fd < 0) {
        const int error = errno;
        place.fault = error == ELOOP
                          ? u'"' + path + QStringLiteral("\" is a link, not a file")
                          : QStringLiteral("\"%1\" cannot be opened (%2)").arg(path, systemText(error));
        return Lock::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        place.fault = QStringLiteral("\"%1\" cannot be looked at (%2)").arg(path, systemText(error));
    } else
        place.fault = lockFileFault(path, st);
    if (place.fault.isEmpty() && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Lock::HeldByAnother; // fd stays open: the caller asks who holds it
        const int error = errno;
        place.fault = QStringLiteral("\"%1\" cannot be locked (%2)").arg(path, systemText(error));
    }
    if (!place.fault.isEmpty()) {
        ::close(fd);
        return Lock::Failed;
    }
    return Lock::Taken;
}

// Said once a run, on standard error, where nobody is asked anything:
// where the lock lies when one place's is not had, and why, or that the
// copy runs without it (and so cannot tell a second start that it runs).
void tellOnce(const QString &line) {
    static bool told = false;
    if (!std::exchange(told, true))
        fs::toStandardError(line);
}

} // namespace

RunningCopyLocks runningCopyLocks(const QString &name, const QString &display) {
    if (name.isEmpty())
        return {};
    return {{lockPathIn(xdg::runtimeDirName(), name, display), cacheLockPath(name, display)},
            runningCopyMemoryFile(name, displayKey(display))};
}

RunningCopyLocks claimedCopyLocks() {
    return runningCopyLocks(g_claimed, QString::fromLocal8Bit(qgetenv("DISPLAY")));
}

QStringList singleInstanceLockPaths(const QString &name, const QString &display) {
    const LockPlaces places = lockPlaces(name, display, nullptr);
    QStringList paths;
    for (const LockPlace &place : {places.runtime, places.cache})
        if (place.fault.isEmpty())
            paths << place.path;
    return paths;
}

QString singleInstanceLockPath(const QString &name, const QString &display) {
    const QStringList paths = singleInstanceLockPaths(name, display);
    return paths.isEmpty() ? QString() : paths.first();
}

bool claimSingleInstance(const QString &name, const QString &marker, fs::SetAside *cacheSetAside) {
    // Advisory locks held for the whole run: the kernel drops them when the
    // process ends however it ends, so no stale lock is ever left to judge,
    // and nothing is written or synced at every start.
    if (!g_held.empty())
        return true;
    g_claimed = name;
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    LockPlaces places = lockPlaces(name, display, cacheSetAside);
    std::vector<int> taken;
    for (LockPlace *place : {&places.runtime, &places.cache}) {
        if (!place->fault.isEmpty())
            continue;
        int fd = -1;
        const Lock lock = takeLock(*place, fd);
        if (lock == Lock::HeldByAnother) {
            ::close(fd);
            for (int t : taken)
                ::close(t);
            return false;
        }
        if (lock == Lock::Taken)
            taken.push_back(fd);
    }
    // A lock had proves only that no other start holds one now. The running
    // copy's may be gone since it took them: a cleaner of old temporary
    // files removes the runtime folder or its lock file, a cleaned cache
    // removes the cache folder, and a refused place never held one. So a
    // start that takes the locks still asks the display for the running
    // copy's window, found as the hand-over finds it (it carries the mark
    // of a process of this user that the kernel lists as holding the locks
    // it names, removed files included), and lets go of them when it
    // stands. The locks keep two starts that race from both running; a
    // first copy has no window yet when it claims, and runs.
    if (!marker.isEmpty() && !desktopWindows().findAnotherCopy(marker).isEmpty()) {
        for (int t : taken)
            ::close(t);
        return false;
    }
    const bool placeRefused = !places.runtime.fault.isEmpty() || !places.cache.fault.isEmpty();
    if (taken.empty()) {
        tellOnce(QStringLiteral("Korvane runs without its single-instance lock: %1; %2.")
                     .arg(places.runtime.fault, places.cache.fault));
        // The window's mark still names a process the kernel shows holding
        // a lock of this display's, so a later start knows this copy by its
        // window: one on a file of no name, which nobody else can open,
        // named for the display's key.
        const int anonymous =
            ::memfd_create(runningCopyMemoryFile(name, displayKey(display)).constData(), MFD_CLOEXEC);
        if (anonymous >= 0 && ::flock(anonymous, LOCK_EX | LOCK_NB) == 0)
            g_held.push_back(anonymous);
        else if (anonymous >= 0)
            ::close(anonymous);
        return true;
    }
    if (placeRefused) {
        const bool inRuntime = places.runtime.fault.isEmpty();
        const LockPlace &kept = inRuntime ? places.runtime : places.cache;
        const LockPlace &refused = inRuntime ? places.cache : places.runtime;
        tellOnce(QStringLiteral("Korvane keeps its single-instance lock in \"%1\": %2.")
                     .arg(QFileInfo(kept.path).path(), refused.fault));
    }
    g_held = std::move(taken);
    return true;
}

} // namespace platform
