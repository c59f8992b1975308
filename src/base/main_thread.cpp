/*
 * Moves each task to the heap, runs it once and frees it through delete_task, which GLib calls
 * when it drops the source, so no caller keeps the task alive.
 */
#include "base/main_thread.h"

#include <glib.h>

namespace calmora {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer task) {
    (*static_cast<Task*>(task))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer task) { delete static_cast<Task*>(task); }

}  // namespace

void run_on_main(Task task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
}

// Default priority, not the lower idle one, so other default-priority sources cannot keep starving
// it.
void run_later(Task task) { g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task); }

}  // namespace calmora
