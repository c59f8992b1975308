/*
 * Joins the shared timer and phase state to the engine's functions and turns a refused break into
 * a message for the caller.
 */
#include "bridge/app_commands.h"

#include "base/log.h"
#include "engine/engine_commands.h"

namespace calmora {

namespace {

// None once the exit flush has written it: its row holds it then.
std::optional<PhaseInProgress> phase_in_progress(const CallContext& ctx) {
    if (!ctx.phases) return std::nullopt;
    // The phase is copied out under the lock, which is released before the totals are worked out.
    std::lock_guard lock(ctx.phases->mutex);
    if (ctx.phases->closed) return std::nullopt;
    return ctx.phases->current;
}

}  // namespace

std::expected<Stats, std::string> todays_totals_now(CallContext& ctx, int64_t midnight, int64_t now) {
    return get_todays_stats(ctx.stats, midnight, phase_in_progress(ctx), now);
}

std::expected<void, std::string> take_break_now(SharedTimer& timer) {
    if (take_break(timer)) {
        emit_log("break: taken now, as asked — no break window");
        return {};
    }
    // Asked only after take_break refused, to tell a stopped timer from a break already running.
    if (get_state(timer).halted) return std::unexpected("The timer is stopped: no idle source works on this desktop.");
    return std::unexpected("A break is already on.");
}

}  // namespace calmora
