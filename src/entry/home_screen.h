#pragma once

// The home screen: header, update and resend cards, the security card with its six tiles, the
// three ways into an exam, the update and exit buttons and the footer. It draws from its state
// and returns what the user did; the frame applies the actions after drawing.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/widgets.h"

namespace tavrosel::entry {

struct HomeUpdate {
    std::string latest_version_name;
    std::string file_size; // human-readable, shown unchanged
    // Downloaded and verified, waiting to be installed: "Pasang Sekarang" instead of the download.
    bool ready = false;
    // Not empty: why it cannot be downloaded or installed now, shown in place of the button.
    std::string blocked_reason;
};

struct HomeState {
    std::optional<HomeUpdate> update; // shown while an update is known
    bool update_downloading = false;
    std::size_t pending_submissions = 0;
    int monitor_count = 1; // read live every frame
    std::string version;   // the build's version name
};

// All off unless the user did it in this frame.
struct HomeActions {
    bool open_diagnostics = false;
    bool check_updates = false;
    bool download_update = false;
    bool install_update = false; // "Pasang Sekarang" on a downloaded update
    bool resend = false;
    bool open_qr_dialog = false;
    bool open_token_dialog = false;
    bool open_url_dialog = false;
    bool open_exit_app_dialog = false;
    std::optional<ui::InfoPopup> info_popup;
};

HomeActions draw_home(const HomeState& state);

} // namespace tavrosel::entry
