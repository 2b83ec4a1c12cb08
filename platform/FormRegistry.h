#pragma once
// Windows are single global instances: one class per window, created and
// loaded on first use, unloaded explicitly. The registry answers "is it
// loaded" without loading it, as the open-flag tests across windows need.

#include <QPointer>
#include <QWidget>
#include <typeindex>

namespace platform {

/// Base of every Korvane window. Form_Load runs once when the registry
/// creates the window; Form_Unload may set `cancel` to keep it loaded.
class Form : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Form_Load() {}
    virtual void Form_Unload(int &cancel) { (void)cancel; }
};

namespace detail {
Form *findForm(std::type_index type);
void addForm(std::type_index type, Form *form);
bool unloadForm(std::type_index type);
} // namespace detail

/// The loaded instance of T, created and loaded on first use.
template <class T> T &form() {
    if (Form *f = detail::findForm(typeid(T)))
        return static_cast<T &>(*f);
    T *created = new T();
    detail::addForm(typeid(T), created);
    created->Form_Load();
    return *created;
}

template <class T> bool isLoaded() { return detail::findForm(typeid(T)) != nullptr; }

/// Unloads T when loaded: runs Form_Unload, and unless it cancels, hides the
/// window and deletes it from the event loop (never inside its own handler).
/// Returns false when the unload was cancelled.
template <class T> bool unload() { return detail::unloadForm(typeid(T)); }

/// Unloads every window without asking; tests use it between cases.
void unloadAllForms();

} // namespace platform
