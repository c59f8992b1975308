#include "base/main_thread.h"

#include <glib.h>

namespace calmora {

void run_on_main(std::function<void()> task) {
    auto* closure = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace calmora
