#include "entry/home_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <imgui.h>

namespace tavrosel::entry {
namespace {

using ui::px;

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and own nothing. A tile filled from a temporary string would dangle.
struct Tile {
    std::string_view label;
    ui::TileGlyph glyph;
    std::string_view popup_title;
    std::string_view popup_message; // empty: built from the state
};

// Array order is the order on screen, left to right. draw_home divides the card's inner width by a
// literal 6, so a change in the number of tiles needs a change there too.
constexpr std::array<Tile, 6> TILES{{
    {"Layar Kiosk", ui::TileGlyph::FullScreen, "Layar Kiosk",
     "Aplikasi berjalan dalam mode Layar Penuh Topmost, mencegah perpindahan jendela, serta "
     "mengaktifkan proteksi anti tangkapan layar selama ujian."},
    {"Anti Alt+Tab", ui::TileGlyph::Keyboard, "Anti Alt+Tab & Win Key",
     "Kombinasi pindah aplikasi (Alt+Tab, Tombol Windows, Alt+F4, PrintScreen, F11/F12) diblokir "
     "otomatis oleh Win32 low-level hook selama ujian berlangsung."},
    {"Task Manager", ui::TileGlyph::Shield, "Proteksi Fokus & Shortcut",
     "Shortcut Ctrl+Shift+Esc dan perpindahan fokus keluar jendela ujian dipantau dan dicatat "
     "sebagai pelanggaran fokus otomatis."},
    {"Layar Tunggal", ui::TileGlyph::Monitor, "Status Monitor", ""},
    {"Native Engine", ui::TileGlyph::Chip, "Mesin Pure-Zembra Zero-WebView", ""},
    {"Google Form", ui::TileGlyph::Document, "Dukungan Google Form Publik",
     "Edisi Zero-WebView mendukung pembacaan & pengiriman Google Form publik secara native tanpa "
     "perlu login akun Google.\n\nJika ujian memakai formulir yang mewajibkan login Google atau "
     "CAPTCHA, sistem akan menampilkan pemberitahuan otomatis."},
}};

// The glyph doubles as the tile's key here and in tile_message: a second tile with the Monitor
// glyph would also take its status and text from the monitor count.
ui::TileStatus tile_status(const Tile& tile, const HomeState& state) {
    if (tile.glyph == ui::TileGlyph::Monitor) {
        // tile_message splits at the same threshold, so colour and text agree: a count of 0 or 1
        // gives Ok, 2 or more gives Bad. Change both together.
        return state.monitor_count < 2 ? ui::TileStatus::Ok : ui::TileStatus::Bad;
    }
    if (tile.glyph == ui::TileGlyph::Document) {
        return ui::TileStatus::Info;
    }
    // The remaining tiles have a fixed status; nothing in the state is consulted for them.
    return ui::TileStatus::Ok;
}

// The Monitor and Chip texts are built here because they contain the live count and the version,
// which is why their popup_message in the table is empty.
std::string tile_message(const Tile& tile, const HomeState& state) {
    if (tile.glyph == ui::TileGlyph::Monitor) {
        if (state.monitor_count < 2) {
            return "Hanya 1 monitor utama yang terdeteksi. PC siap digunakan untuk ujian.";
        }
        return "Terdeteksi " + std::to_string(state.monitor_count) +
               " layar/proyektor aktif! Cabut monitor kedua sebelum memulai ujian.";
    }
    if (tile.glyph == ui::TileGlyph::Chip) {
        return "Tavrosel Exam v" + state.version +
               " berjalan penuh secara native tanpa Microsoft Edge WebView2 dan tanpa Visual C++ "
               "Redistributable.\n\nCocok untuk PC lab ringan / Windows Ghost Spectre.";
    }
    return std::string(tile.popup_message);
}

// A text centred in the column starting at local x `x0`, `width` points wide.
void centre_cursor(float x0, float width, std::string_view s, float points) {
    // The measured width is used as it comes, while `width` still goes through px(). With a column
    // of 520 pixels and a text of 200, the cursor moves (520 - 200) / 2 = 160 past x0; a text
    // wider than the column starts at x0 instead of left of it.
    const float w = ui::measure_text(s, points).x;
    ImGui::SetCursorPosX(x0 + std::max(0.0f, (px(width) - w) / 2));
}

ui::BoxStyle card(ImU32 fill, ImU32 border, float rounding, float margin_y, float width) {
    ui::BoxStyle b;
    b.fill = fill;
    b.border = border;
    b.border_width = 1.0f;
    b.rounding = rounding;
    b.margin_x = 14.0f;
    b.margin_y = margin_y;
    b.width = width;
    return b;
}

} // namespace

HomeActions draw_home(const HomeState& state) {
    HomeActions actions;
    // A scrolling area of its own: the panel around it has no scrollbar, and a page taller than
    // a small window would scroll under the wheel with nothing to show for it. The column is
    // laid out as if the scrollbar showed, so that it stays put when the scrollbar comes or goes.
    const ImVec2 outer = ImGui::GetContentRegionAvail();
    ImGui::BeginChild("home_scroll", outer, false);
    const float avail = (outer.x - ImGui::GetStyle().ScrollbarSize) / ui::zoom();
    const float width = std::clamp(avail - 32.0f, 320.0f, 520.0f);
    const float left = std::max(16.0f, (avail - width) / 2);
    const float x0 = ImGui::GetCursorPosX() + px(left);
    ImGui::Indent(px(left));
    ui::space(18);

    // Header row.
    ImGui::BeginGroup();
    ui::text("TAVROSEL EXAM", 21.0f, ui::palette::NAVY);
    ui::text("SMKN 1 PELANDRA", 12.0f, ui::palette::MUTED_TEXT);
    ImGui::EndGroup();
    ImGui::SameLine(x0 + px(width - 38 - 6 - 38));
    if (ui::round_icon_button(ui::palette::ROSE_TINT, ui::palette::ROSE_BORDER, ui::palette::ROSE,
                              ui::RoundGlyph::Debugger, "Lapor Kendala / Debugger")) {
        actions.open_diagnostics = true;
    }
    ImGui::SameLine(0, px(6));
    if (ui::round_icon_button(ui::palette::SKY_TINT, ui::palette::SKY_BORDER, ui::palette::SKY,
                              ui::RoundGlyph::Update, "Cek Pembaruan Aplikasi")) {
        actions.check_updates = true;
    }
    ui::space(14);

    // Update card.
    if (state.update) {
        ui::begin_box(card(ui::palette::BLUE_TINT, ui::palette::BLUE_BORDER, 14, 10, width));
        const HomeUpdate& update = *state.update;
        if (update.ready) {
            ui::text("Pembaruan v" + update.latest_version_name +
                         " sudah diunduh dan terverifikasi.",
                     12.5f, ui::palette::BLUE);
        } else {
            ui::text("Pembaruan tersedia: v" + update.latest_version_name + " (" +
                         update.file_size + ")",
                     12.5f, ui::palette::BLUE);
        }
        if (!update.blocked_reason.empty()) {
            ui::text_wrapped(update.blocked_reason, 11.5f, ui::palette::RED, width - 28);
        } else if (update.ready) {
            if (ui::filled_button("Pasang Sekarang", ui::palette::BLUE, ui::palette::WHITE)) {
                actions.install_update = true;
            }
        } else if (!state.update_downloading &&
                   ui::filled_button("Unduh & Pasang", ui::palette::BLUE, ui::palette::WHITE)) {
            actions.download_update = true;
        }
        ui::end_box();
        ui::space(12);
    }

    // Resend card.
    if (state.pending_submissions != 0) {
        ui::begin_box(card(ui::palette::AMBER_TINT, ui::palette::AMBER_BORDER, 14, 10, width));
        ui::text(std::to_string(state.pending_submissions) +
                     " jawaban offline menunggu dikirim ke server.",
                 12.0f, ui::palette::AMBER_TEXT);
        if (ui::filled_button("Kirim Ulang", ui::palette::AMBER_DARK, ui::palette::WHITE)) {
            actions.resend = true;
        }
        ui::end_box();
        ui::space(12);
    }

    // Security card with the six tiles in one row, no gaps.
    ui::begin_box(card(ui::palette::WHITE, ui::palette::IDLE_BORDER, 16, 12, width));
    ui::text("Status Keamanan PC / Laptop", 13.5f, ui::palette::NAVY);
    ui::text("Sistem proteksi desktop aktif otomatis saat ujian:", 11.0f, ui::palette::BLUE_GREY);
    ui::space(10);
    const float tile_width = std::max(52.0f, std::floor((width - 28.0f) / 6.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    for (std::size_t i = 0; i < TILES.size(); ++i) {
        if (i > 0) {
            ImGui::SameLine();
        }
        const Tile& tile = TILES[i];
        if (ui::feature_tile(tile_width, tile.label, tile.glyph, tile_status(tile, state))) {
            actions.info_popup =
                ui::InfoPopup{std::string(tile.popup_title), tile_message(tile, state)};
        }
    }
    ImGui::PopStyleVar();
    ui::end_box();
    ui::space(16);

    // 5.-8. The entries.
    ui::text("PILIHAN MASUK UJIAN", 11.5f, ui::palette::MUTED_TEXT);
    ui::space(8);
    if (ui::primary_button(width, "SCAN QR CODE", true)) {
        actions.open_qr_dialog = true;
    }
    ui::space(10);
    if (ui::outline_button(width, "MASUK DENGAN TOKEN", ui::OutlineGlyph::Key)) {
        actions.open_token_dialog = true;
    }
    ui::space(10);
    if (ui::outline_button(width, "MASUK DENGAN URL", ui::OutlineGlyph::Link)) {
        actions.open_url_dialog = true;
    }
    ui::space(16);

    // Update check and exit, centred.
    ImGui::SetCursorPosX(x0 + px(std::max(0.0f, (width - 310.0f) / 2)));
    if (ui::pill_button("Cek Update (v" + state.version + ")", ui::palette::BLUE_TINT,
                        ui::palette::BLUE_BORDER, ui::palette::BLUE)) {
        actions.check_updates = true;
    }
    ImGui::SameLine(0, px(8));
    if (ui::pill_button("Keluar Aplikasi", ui::palette::RED_TINT, ui::palette::RED_BORDER,
                        ui::palette::RED)) {
        actions.open_exit_app_dialog = true;
    }
    ui::space(22);

    // Footer.
    const std::string footer = "TAVROSEL EXAM \u2022 SMKN 1 PELANDRA";
    centre_cursor(x0, width, footer, 11.5f);
    if (ui::clickable_text(footer, 11.5f, ui::palette::BLUE_GREY)) {
        actions.open_diagnostics = true;
    }
    ui::space(3);
    const std::string engine = "Windows Zembra Native (Zero-WebView) \u2022 v" + state.version;
    centre_cursor(x0, width, engine, 10.5f);
    ui::text(engine, 10.5f, ui::palette::FOOTER_TEXT);
    ui::space(20);
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::Unindent(px(left));
    ImGui::EndChild();
    return actions;
}

} // namespace tavrosel::entry
