#pragma once

// The hub screen: a hub session's title, key and server time, the refresh button, and one card
// per link with its schedule and an open button (or the amber card while no link is active).

#include <cstddef>
#include <optional>
#include <string>

#include "entry/hub_records.h"

namespace tavrosel::entry {

// All off unless the user did it in this frame; the frame gives `refresh` precedence.
struct HubActions {
    bool refresh = false;
    std::optional<std::size_t> open_link; // index into the session's links
};

// "Jadwal aktif: {start} - {end} WIB" with "00:00"/"23:59" for a missing end; nothing when the
// link has no schedule at all.
[[nodiscard]] std::optional<std::string> hub_schedule_line(const HubLink& link);

HubActions draw_hub(const HubChooseResponse& session);

} // namespace tavrosel::entry
