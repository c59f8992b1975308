/*
 * Finds the X server's idle counter once, then reads it on request. The probe connects, checks for
 * SYNC, lists the system counters and passes the connection and the counter's id to the source,
 * which needs both for each reading. A reading waits for the server's reply and converts its
 * 64-bit value. XCB hands out replies and errors that the caller must free, so each goes into an
 * owner as soon as it arrives.
 */
#include "idle/xsync_source.h"

#include <cstring>
#include <string>
#include <string_view>

#include "base/log.h"

namespace calmora {

namespace {

// libxcb-sync's own iterator assumes a 16-byte entry header and garbles the
// names, so the list is walked by hand: counter (4), resolution (8),
// name_len (2), then the name, padded to a multiple of 4.
constexpr size_t kEntryHeader = 14;
constexpr size_t kNameLenOffset = 12;
constexpr std::string_view kIdletime = "IDLETIME";

std::string connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR: return "socket, pipe or other stream error";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "extension not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "request too long";
        case XCB_CONN_CLOSED_PARSE_ERR: return "cannot parse the display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN: return "no such screen on the display";
        case XCB_CONN_CLOSED_FDPASSING_FAILED: return "file descriptor passing failed";
        default: return "error " + std::to_string(code);
    }
}

// With neither a reply nor an X error the connection itself has failed, so the reason is taken
// from its state.
std::string reply_error_text(xcb_connection_t* connection, const xcb_generic_error_t* error) {
    if (error) return "X error " + std::to_string(error->error_code);
    return connection_error_text(xcb_connection_has_error(connection));
}

bool initialize_sync(xcb_connection_t* connection) {
    // Checked before any SYNC request, because XCB shuts the connection down when a request
    // belongs to an extension the server lacks. The record stays XCB's own and must not be freed.
    const auto* extension = xcb_get_extension_data(connection, &xcb_sync_id);
    if (!extension || !extension->present) return false;
    xcb_generic_error_t* raw_error = nullptr;
    // SYNC wants this exchange before its other requests; the version asked for is 3.1.
    XcbReply<xcb_sync_initialize_reply_t> reply(
        xcb_sync_initialize_reply(connection, xcb_sync_initialize(connection, 3, 1), &raw_error));
    XcbReply<xcb_generic_error_t> error(raw_error);
    return reply != nullptr;
}

}  // namespace

std::optional<xcb_sync_counter_t> find_idletime_counter(std::span<const uint8_t> entries, uint32_t count) {
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // `at` can pass the end when the last name's padding is missing, so it is compared first:
        // the unsigned subtraction would otherwise wrap to a huge size.
        if (at > entries.size() || entries.size() - at < kEntryHeader) return std::nullopt;
        uint16_t name_len = 0;
        // Copied out, as the span promises no alignment.
        std::memcpy(&name_len, entries.data() + at + kNameLenOffset, sizeof name_len);
        if (entries.size() - at - kEntryHeader < name_len) return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(entries.data() + at + kEntryHeader), name_len);
        if (name == kIdletime) {
            xcb_sync_counter_t counter = 0;
            std::memcpy(&counter, entries.data() + at, sizeof counter);
            return counter;
        }
        // Rounds the entry up to a multiple of 4: a 10-letter name takes 14 + 10 = 24 bytes and
        // stays at 24, an 8-letter one takes 22 and moves on by 24.
        at += (kEntryHeader + name_len + 3) & ~size_t{3};
    }
    return std::nullopt;
}

uint64_t idletime_seconds(xcb_sync_int64_t value) {
    // `hi` is signed and `lo` is not, so the sign comes from `hi` alone. With `hi` 1 and `lo` 704
    // this is 4294968000 ms, or 4294968 s; with `hi` -1 it is negative and the result is 0.
    const int64_t millis = static_cast<int64_t>(value.hi) * 4294967296LL + value.lo;
    return millis > 0 ? static_cast<uint64_t>(millis) / 1000 : 0;
}

std::optional<uint64_t> XSyncSource::idle_seconds() {
    xcb_connection_t* c = connection_.get();
    xcb_generic_error_t* raw_error = nullptr;
    XcbReply<xcb_sync_query_counter_reply_t> reply(
        xcb_sync_query_counter_reply(c, xcb_sync_query_counter(c, counter_), &raw_error));
    XcbReply<xcb_generic_error_t> error(raw_error);
    if (!reply) return std::nullopt;
    return idletime_seconds(reply->counter_value);
}

std::optional<XSyncSource> XSyncSource::probe() {
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    // xcb_connect does not return null on failure but a connection in an error state, which still
    // has to be released.
    if (const int code = xcb_connection_has_error(c)) {
        logf("idle probe: X11 XSync IDLETIME — cannot connect to X ({}), skipping", connection_error_text(code));
        return std::nullopt;
    }
    if (!initialize_sync(c)) {
        emit_log("idle probe: X11 XSync IDLETIME — SYNC extension unavailable, skipping");
        return std::nullopt;
    }
    const auto cookie = xcb_sync_list_system_counters(c);
    if (cookie.sequence == 0) return std::nullopt;  // could not be sent: no line
    xcb_generic_error_t* raw_error = nullptr;
    XcbReply<xcb_sync_list_system_counters_reply_t> list(xcb_sync_list_system_counters_reply(c, cookie, &raw_error));
    XcbReply<xcb_generic_error_t> error(raw_error);
    if (!list) {
        logf("idle probe: X11 XSync IDLETIME — ListSystemCounters failed ({}), skipping",
             reply_error_text(c, error.get()));
        return std::nullopt;
    }
    // A reply is its 32-byte header plus `length` 4-byte units.
    static_assert(sizeof(xcb_sync_list_system_counters_reply_t) == 32);
    // The span points into `list`, which must stay alive until the walk is done. A `length` of 25
    // makes 100 bytes.
    const std::span<const uint8_t> entries(reinterpret_cast<const uint8_t*>(list.get() + 1), size_t{list->length} * 4);
    const auto counter = find_idletime_counter(entries, list->counters_len);
    if (!counter) {
        emit_log("idle probe: X11 XSync IDLETIME — no IDLETIME counter, skipping");
        return std::nullopt;
    }
    return XSyncSource(std::move(connection), *counter);
}

}  // namespace calmora
