#include "app/top_bar_screen.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrosel::app {
namespace {

using ui::px;

constexpr float TOPBAR_HEIGHT = 48.0f;
constexpr float BAR_MARGIN = 12.0f; // left and right
constexpr float ICON_SIZE = 34.0f;  // an icon_button's square
constexpr float ICON_GAP = 4.0f;

int percent_of(float zoom) { return static_cast<int>(std::lround(zoom * 100.0f)); }

constexpr float PILL_WIDTH = 152.0f;
constexpr float PILL_HEIGHT = 28.0f;
constexpr float PILL_PAD = 20.0f;  // from the pill's ends to its content
constexpr float PILL_CLEAR = 8.0f; // kept free between the pill and the buttons beside it

// The pill with battery and clock, centred on the bar between `left` and `right` (pixels, the
// free span between the buttons). Where the span is too narrow the pill gives up what matters
// least first: the battery's percentage, then the battery, then itself; it never lies over a
// button.
void draw_status_pill(const StatusBarState& status, float display_width, float height, float left,
                      float right) {
    const std::string level = std::to_string(status.battery_percent) + "%";
    const ImVec2 level_size = ui::measure_text(level, 11.5f);
    const ImVec2 clock_size = ui::measure_text(status.clock_text, 12.0f);
    const float battery_w = px(21);
    const float level_w = level_size.x + px(16); // the text, then the dot between it and the clock
    const float pad = px(PILL_PAD);
    const float full = std::max(px(PILL_WIDTH), pad + battery_w + level_w + clock_size.x + pad);
    const float no_level = pad + battery_w + clock_size.x + pad;
    const float clock_only = px(14) + clock_size.x + px(14);
    const float room = right - left;
    bool show_battery = true;
    bool show_level = true;
    float width = full;
    if (room < full) {
        show_level = false;
        width = no_level;
        if (room < no_level) {
            show_battery = false;
            width = clock_only;
            if (room < clock_only) {
                return;
            }
        }
    }
    // Centred on the display when it can be, else as near to it as the span allows.
    const float centred = std::round(display_width / 2 - width / 2);
    const float x0 = std::round(std::clamp(centred, left, right - width));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 pill_min(x0, std::round(height / 2 - px(PILL_HEIGHT / 2)));
    const ImVec2 pill_max(pill_min.x + width, pill_min.y + px(PILL_HEIGHT));
    dl->AddRectFilled(pill_min, pill_max, ui::with_alpha(ui::palette::WHITE, 30), px(14));
    dl->AddRect(pill_min, pill_max, ui::with_alpha(ui::palette::WHITE, 44), px(14), 0, px(1));
    ui::record_item(ui::WidgetKind::Card, "status_pill", pill_min, pill_max);
    const float cy = (pill_min.y + pill_max.y) / 2;
    // The content is centred in the pill, which may be wider than it needs.
    const float used = (show_battery ? battery_w : 0) + (show_level ? level_w : 0) + clock_size.x;
    float x = std::round(pill_min.x + (width - used) / 2);
    if (show_battery) {
        const ImU32 battery = battery_colour(status.battery_percent);
        dl->AddRect(ImVec2(x, cy - px(4.5f)), ImVec2(x + px(13), cy + px(4.5f)), battery, px(1.5f),
                    0, px(1.2f));
        dl->AddRectFilled(ImVec2(x + px(13), cy - px(2)), ImVec2(x + px(15), cy + px(2)), battery);
        const float bar = std::max(2.0f, static_cast<float>(status.battery_percent) / 10.0f);
        dl->AddRectFilled(ImVec2(x + px(1.5f), cy - px(3)),
                          ImVec2(x + px(1.5f) + px(bar), cy + px(3)), battery);
        x += battery_w;
        if (show_level) {
            ui::paint_text_centered(dl, ImVec2(x + level_size.x / 2, cy), level, 11.5f, battery);
            x += level_size.x + px(8);
            dl->AddCircleFilled(ImVec2(x, cy), px(2), ui::with_alpha(ui::palette::WHITE, 145), 12);
            x += px(8);
        }
    }
    ui::paint_text_centered(dl, ImVec2(x + clock_size.x / 2, cy), status.clock_text, 12.0f,
                            ui::palette::WHITE);
}

} // namespace

float top_bar_height() { return std::round(px(TOPBAR_HEIGHT)); }

TopBarActions draw_top_bar(const TopBarView& view, float height) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    TopBarActions a;
    if (ui::begin_panel("exam_navy_topbar", ImVec2(0, 0), ImVec2(display.x, height),
                        ui::palette::NAVY, ImVec2(px(12), px(6)), ImGuiWindowFlags_NoScrollbar)) {
        // The five buttons keep their places in pixels whatever the text size. "Tt" changes the
        // zoom under the pointer: laid out at the zoom, the row would stretch or shrink with each
        // step and a second click on "Tt" could land on "\u2302". The slots are as wide as the
        // largest step needs; each button stays centred in its slot at its own size.
        const float slot_zoom = std::max(ZOOM_STEPS[std::size(ZOOM_STEPS) - 1], ui::zoom());
        const float pitch = std::round(slot_zoom * (ICON_SIZE + ICON_GAP));
        const ImVec2 origin = ImGui::GetWindowPos();
        const float first_centre = std::round(slot_zoom * (BAR_MARGIN + ICON_SIZE / 2));
        const auto place = [&](int slot) {
            const float cx = origin.x + first_centre + static_cast<float>(slot) * pitch;
            ImGui::SetCursorScreenPos(ImVec2(std::round(cx - px(ICON_SIZE / 2)),
                                             std::round(origin.y + (height - px(ICON_SIZE)) / 2)));
        };
        place(0);
        a.back = ui::icon_button("\u2190", "Kembali");
        place(1);
        a.reload = ui::icon_button("\u21bb", "Muat Ulang");
        place(2);
        a.hub = ui::icon_button("\u2302",
                                view.hub_session ? "Kembali ke Pilihan Link Hub" : "Beranda Sesi");
        place(3);
        a.text_size = ui::icon_button("Tt", "Ukuran Teks (" +
                                                std::to_string(percent_of(view.zoom_scale)) + "%)");
        place(4);
        a.info = ui::icon_button("i", "Lapor Kendala / Info");

        // The exit button sits at the right edge, in red tones.
        const std::string exit_label = "\u238b Keluar";
        float right = ui::measure_text(exit_label, 12.5f).x + px(24);
        if (view.exit_locked) {
            right += ui::measure_text("Exit-Lock", 11.0f).x + px(8);
        }
        // The pill goes in the span left free between the icon row and the exit button.
        const float icons_end = origin.x + first_centre + 4 * pitch + px(ICON_SIZE / 2);
        const float exit_start = origin.x + ImGui::GetWindowContentRegionMax().x - right;
        draw_status_pill(*view.status, display.x, height, icons_end + px(PILL_CLEAR),
                         exit_start - px(PILL_CLEAR));
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - right);
        a.exit = ui::filled_button(exit_label, ui::with_alpha(ui::palette::RED, 70),
                                   ui::palette::RED_PALE);
        ui::tooltip("Keluar dari Ujian (Kembali ke Menu Utama)");
        if (view.exit_locked) {
            ImGui::SameLine(0, px(8));
            ImGui::SetCursorPosY((height - ui::font(11.0f)->FontSize) / 2);
            ui::text("Exit-Lock", 11.0f, ui::palette::SIGNAL_AMBER);
        }
    }
    ImGui::End();
    return a;
}

} // namespace tavrosel::app
