/*
 * Keeps one guarded pointer per window class, keyed by its type; a lookup drops an entry whose
 * window was deleted elsewhere, and unloading asks the window first, then defers its deletion.
 */
#include "platform/FormRegistry.h"

#include <map>

namespace platform {
namespace {
std::map<std::type_index, QPointer<Form>> &registry() {
    static std::map<std::type_index, QPointer<Form>> forms;
    return forms;
}
} // namespace

namespace detail {

Form *findForm(std::type_index type) {
    auto it = registry().find(type);
    if (it == registry().end())
        return nullptr;
    if (!it->second) { // deleted behind the registry's back
        registry().erase(it);
        return nullptr;
    }
    return it->second.data();
}

void addForm(std::type_index type, Form *form) { registry()[type] = form; }

bool unloadForm(std::type_index type) {
    Form *f = findForm(type);
    if (!f)
        return true;
    int cancel = 0;
    f->Form_Unload(cancel);
    if (cancel)
        return false;
    registry().erase(type);
    f->hide();
    f->deleteLater();
    return true;
}

} // namespace detail

void unloadAllForms() {
    auto forms = std::move(registry());
    // A moved-from map is valid but unspecified, so clear() makes the registry surely empty before
    // any window is deleted.
    registry().clear();
    for (auto &[type, f] : forms)
        delete f.data();
}

} // namespace platform
