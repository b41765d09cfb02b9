#include "entry/hub_screen.h"

#include <algorithm>

#include <imgui.h>

#include "ui/widgets.h"

namespace tavrosel::entry {
namespace {

using ui::px;

// Shared by the width measurement and the button itself, so the two cannot drift apart.
constexpr const char* REFRESH_LABEL = "\u21bb Refresh Jadwal";

ui::BoxStyle card(ImU32 fill, ImU32 border, float margin_x, float margin_y, float width) {
    ui::BoxStyle b;
    b.fill = fill;
    b.border = border;
    b.border_width = 1.0f;
    b.rounding = 12.0f;
    b.margin_x = margin_x;
    b.margin_y = margin_y;
    b.width = width;
    return b;
}

} // namespace

std::optional<std::string> hub_schedule_line(const HubLink& link) {
    if (link.start_time.empty() && link.end_time.empty()) {
        return std::nullopt;
    }
    // The times are display text and are neither parsed nor compared. A start of "07:30" with an
    // empty end gives "Jadwal aktif: 07:30 - 23:59 WIB".
    const std::string start = link.start_time.empty() ? "00:00" : link.start_time;
    const std::string end = link.end_time.empty() ? "23:59" : link.end_time;
    return "Jadwal aktif: " + start + " - " + end + " WIB";
}

HubActions draw_hub(const HubChooseResponse& session) {
    HubActions actions;
    // A scrolling area of its own: the panel around it has no scrollbar, and a page taller than
    // a small window would scroll under the wheel with nothing to show for it. The column is
    // laid out as if the scrollbar showed, so that it stays put when the scrollbar comes or goes.
    const ImVec2 outer = ImGui::GetContentRegionAvail();
    ImGui::BeginChild("hub_scroll", outer, false);
    const float avail = (outer.x - ImGui::GetStyle().ScrollbarSize) / ui::zoom();
    const float width = std::clamp(avail - 32.0f, 360.0f, 680.0f);
    const float left = std::max(16.0f, (avail - width) / 2);
    const float x0 = ImGui::GetCursorPosX() + px(left);
    ImGui::Indent(px(left));
    ui::space(20);

    // Header: title and key on the left, the refresh button at the right edge.
    ImGui::BeginGroup();
    ui::text(session.title, 18.0f, ui::palette::NAVY);
    std::string sub = "Token: " + session.code;
    if (!session.now_time.empty()) {
        sub += " \u2022 Waktu server: " + session.now_time;
    }
    ui::text(sub, 12.0f, ui::palette::MUTED_TEXT);
    ImGui::EndGroup();
    const float button_width = ui::measure_text(REFRESH_LABEL, 12.5f).x + px(24);
    ImGui::SameLine(std::max(x0, x0 + px(width) - button_width));
    if (ui::filled_button(REFRESH_LABEL, ui::palette::BLUE_TINT, ui::palette::BLUE)) {
        actions.refresh = true;
    }

    // The rule spans the column, like the cards under it (ImGui's separator spans the window).
    ui::space(12);
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + px(width), at.y),
                                            ui::palette::BORDER_GREY, px(1.0f));
        ImGui::Dummy(ImVec2(px(width), px(1.0f)));
    }
    ui::space(12);

    if (session.links.empty()) {
        ui::begin_box(card(ui::palette::AMBER_TINT, ui::palette::AMBER_BORDER, 16, 16, width));
        ui::text("Belum Ada Link Ujian yang Aktif Saat Ini", 14.0f, ui::palette::AMBER_TEXT);
        ui::space(4);
        ui::text_wrapped("Silakan tunggu hingga jam ujian dimulai sesuai jadwal WIB, lalu klik "
                         "tombol Refresh Jadwal.",
                         12.5f, ui::palette::SLATE, width - 32.0f);
        ui::end_box();
    } else {
        ui::text("Pilih Link Ujian yang Akan Dikerjakan:", 12.5f, ui::palette::MUTED_TEXT);
        ui::space(8);
        for (std::size_t i = 0; i < session.links.size(); ++i) {
            const HubLink& link = session.links[i];
            ImGui::PushID(static_cast<int>(i));
            ui::begin_box(card(ui::palette::FAINT, ui::palette::BORDER_GREY, 14, 12, width));
            ui::text(std::to_string(i + 1) + ". " + link.label, 14.0f, ui::palette::NAVY);
            if (const auto schedule = hub_schedule_line(link)) {
                ui::text(*schedule, 11.5f, ui::palette::MUTED_TEXT);
            }
            if (ui::filled_button("Buka Ujian \u27a1", ui::palette::NAVY, ui::palette::WHITE)) {
                actions.open_link = i;
            }
            ui::end_box();
            ImGui::PopID();
            ui::space(8);
        }
    }
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::Unindent(px(left));
    ImGui::EndChild();
    return actions;
}

} // namespace tavrosel::entry
