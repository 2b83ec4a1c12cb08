#include "platform/DragStarts.h"

#include "platform/XcbConnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform {

namespace {

// Hears of each new owner of the drag's selection. Owned by the application
// object, so it goes with the connection it listens on.
class DragStartWatch final : public QObject, public QAbstractNativeEventFilter {
  public:
    DragStartWatch(QCoreApplication *application, uint8_t notifyType, xcb_atom_t selection)
        : QObject(application), m_notifyType(notifyType), m_selection(selection) {
        application->installNativeEventFilter(this);
    }
    ~DragStartWatch() override {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_notifyType)
            return false;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        if (notify->selection == m_selection &&
            notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && started)
            started();
        // Watched, never taken: the toolkit follows selections too.
        return false;
    }

    std::function<void()> started;

  private:
    uint8_t m_notifyType;
    xcb_atom_t m_selection;
};

QPointer<DragStartWatch> &theWatch() {
    static QPointer<DragStartWatch> watch;
    return watch;
}

} // namespace

bool watchDragStarts(std::function<void()> started) {
    if (DragStartWatch *watch = theWatch()) {
        watch->started = std::move(started);
        return true;
    }
    QCoreApplication *application = QCoreApplication::instance();
    xcb_connection_t *c = application ? xcbConnection() : nullptr;
    if (!c)
        return false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return false;
    // The server takes the extension's requests only from a client that has
    // told it the version it speaks; the toolkit has on this connection, and
    // telling it again the same changes nothing.
    std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&std::free)> version(
        xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr),
        &std::free);
    if (!version || version->major_version < 1)
        return false;
    const xcb_atom_t selection = xcbAtom(c, "XdndSelection");
    if (selection == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(c, xcb_xfixes_select_selection_input_checked(
                                 c, root, selection, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER)),
        &std::free);
    if (error)
        return false;
    auto *watch = new DragStartWatch(
        application, uint8_t(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY), selection);
    watch->started = std::move(started);
    theWatch() = watch;
    return true;
}

} // namespace platform
