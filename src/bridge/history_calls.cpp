// The history's calls: the totals of the days a page names, one day's rows
// and break-window events, the export through the desktop's save dialog,
// the deletion of the log, and the main window's room for the history.

#include <string>

#include "bridge/call_handlers.h"
#include "db/history.h"
#include "engine/csv_export.h"

namespace calmora::handlers {

namespace {

// Runs `read` on the statistics connection, or says there is none. The
// history is read now and then: its pages are not kept cached.
template <typename Read>
auto with_log(CallContext& ctx, Read read) -> decltype(read(std::declval<PhaseLog&>())) {
    std::lock_guard lock(ctx.stats.mutex);
    if (!ctx.stats.db) return std::unexpected("stats database unavailable");
    auto answer = read(*ctx.stats.db);
    ctx.stats.db->release_memory();
    return answer;
}

// The boundaries as the page sent them: whole seconds, at most a few hundred.
std::expected<std::vector<int64_t>, std::string> boundaries_of(const Json& value) {
    if (!value.is_array() || value.size() > kMaxBoundaries)
        return std::unexpected("bounds must be a list of at most 400 whole seconds");
    std::vector<int64_t> bounds;
    for (const auto& bound : value) {
        if (!bound.is_number_integer() || (bound.is_number_unsigned() && bound.get<uint64_t>() > INT64_MAX))
            return std::unexpected("bounds must be a list of at most 400 whole seconds");
        bounds.push_back(bound.get<int64_t>());
    }
    return bounds;
}

Json phase_json(const LoggedPhase& row) {
    return {{"phase", row.phase}, {"started", row.started}, {"ended", row.ended}, {"duration", row.duration}};
}

Json event_json(const BreakWindowEvent& event) {
    return {{"at", event.at}, {"event", event.event}, {"minutes", event.minutes ? Json(*event.minutes) : Json()}};
}

}  // namespace

CallReply set_history_view(const CallArgs& args, CallContext& ctx, std::string_view) {
    ctx.desktop.set_history_view(args.at<bool>(0));
    return reply::answer(nullptr);
}

CallReply get_history_totals(const CallArgs& args, CallContext& ctx, std::string_view) {
    const auto bounds = boundaries_of(args.at<Json>(0));
    if (!bounds) return reply::failure(bounds.error());
    const auto days = with_log(ctx, [&](PhaseLog& log) { return totals_between(log, *bounds); });
    if (!days) return reply::failure(days.error());
    std::string json = "[";
    for (const auto& day : *days) json += (json.size() > 1 ? "," : "") + day.to_json();
    return reply::resolved(json + "]");
}

CallReply get_history_day(const CallArgs& args, CallContext& ctx, std::string_view) {
    const int64_t from = args.at<int64_t>(0), to = args.at<int64_t>(1);
    auto day = with_log(ctx, [&](PhaseLog& log) -> std::expected<Json, std::string> {
        const auto phases = phases_between(log, from, to);
        if (!phases) return std::unexpected(phases.error());
        const auto events = events_between(log, from, to);
        if (!events) return std::unexpected(events.error());
        Json answer = {{"phases", Json::array()}, {"events", Json::array()}};
        for (const auto& row : *phases) answer["phases"].push_back(phase_json(row));
        for (const auto& event : *events) answer["events"].push_back(event_json(event));
        return answer;
    });
    if (!day) return reply::failure(day.error());
    return reply::answer(*day);
}

// Answers where the log was saved, or null when the person cancelled,
// once they have chosen: the core runs on meanwhile. The context outlives
// the desktop that hears the choice.
void export_history(const CallArgs&, CallContext& ctx, std::string_view, Respond respond) {
    ctx.desktop.choose_export_path("calmora-history.csv", [&ctx, respond](std::optional<std::filesystem::path> path) {
        if (!path) return respond(reply::answer(nullptr));
        const auto saved = with_log(ctx, [&](PhaseLog& log) { return export_csv_to(log, *path); });
        if (!saved) return respond(reply::failure(saved.error()));
        respond(reply::answer(path->string()));
    });
}

CallReply delete_history(const CallArgs&, CallContext& ctx, std::string_view) {
    return reply::from(with_log(ctx, [](PhaseLog& log) { return calmora::delete_history(log); }));
}

}  // namespace calmora::handlers
