// The Google Form player screen.
//
// ---- sections ----
// card helpers, header card, item cards and controls, navigation and confirmation

#include "gform/google_form_player_screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "common/text.h"
#include "ui/controls.h"
#include "ui/picture_shelf.h"
#include "ui/probe.h"
#include "ui/style.h"
#include "ui/text_area.h"
#include "ui/widgets.h"

namespace tavrosel::gform {
namespace {

using ui::px;
using ui::rgb;

constexpr ImU32 AMBER = ui::palette::AMBER_DARK;
constexpr float CARD_ROUNDING = 14.0f;
constexpr float CARD_MARGIN = 16.0f;   // item cards; also the column's side padding
constexpr float HEADER_MARGIN = 18.0f; // the header card
constexpr float STRIP_HEIGHT = 7.0f;
constexpr const char* ANSWER_HINT = "Jawaban Anda...";
constexpr const char* OTHER_LABEL = "Lainnya:";
constexpr const char* OTHER_HINT = "Tulis jawaban lain...";

// ---- card helpers ----

struct CardLook {
    ImU32 fill = ui::palette::WHITE;
    ImU32 border = ui::palette::BORDER_GREY;
    float border_width = 1.0f;
};

// A card that holds an item the last refusal counts against the student.
constexpr CardLook MARKED_LOOK{ui::palette::WHITE, ui::palette::RED, 2.0f};
// The refusal repeated by the buttons, where the student pressed.
constexpr CardLook NOTICE_LOOK{ui::palette::RED_TINT, ui::palette::RED_BORDER, 1.0f};
constexpr const char* MARK_TEXT = "Pertanyaan ini wajib diisi.";

// A card spanning the column; its content sits in the column's content region, which the
// column's side padding keeps `CARD_MARGIN` inside the card's edges. Backgrounds go on channel 0
// (the card) and 1 (boxes inside it), content on channel 2.
struct Card {
    ImVec2 start;
    float margin_y = 0;
    CardLook look;
};

Card begin_card(float margin_y, CardLook look = {}) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSplit(3);
    dl->ChannelsSetCurrent(2);
    Card card{ImGui::GetCursorScreenPos(), margin_y, look};
    ImGui::Dummy(ImVec2(0, std::max(px(margin_y) - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    ImGui::BeginGroup();
    return card;
}

// The left and right edges of the cards: the column's side padding belongs to them.
float card_left() { return ImGui::GetCurrentWindow()->Pos.x; }
float card_right() {
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    return window->Pos.x + window->Size.x - window->ScrollbarSizes.x;
}

// Returns the card's rectangle.
ImRect end_card(const Card& card) {
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect rect(ImVec2(card_left(), card.start.y),
                      ImVec2(card_right(), content_max.y + px(card.margin_y)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSetCurrent(0);
    // The card reaches into the column's side padding, which the content clip leaves out.
    dl->PushClipRect(window->Rect().Min, window->Rect().Max, false);
    dl->AddRectFilled(rect.Min, rect.Max, card.look.fill, px(CARD_ROUNDING));
    // Inside the edge, so that a thicker border does not grow the card.
    const float inset = std::max(0.0f, px(card.look.border_width) - px(1.0f)) / 2;
    dl->AddRect(ImVec2(rect.Min.x + inset, rect.Min.y + inset),
                ImVec2(rect.Max.x - inset, rect.Max.y - inset), card.look.border, px(CARD_ROUNDING),
                0, px(card.look.border_width));
    dl->PopClipRect();
    dl->ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(card.start.x, rect.Max.y));
    ImGui::Dummy(ImVec2(0, 0));
    return rect;
}

// The floor keeps widths derived from this positive in a very narrow window, so the result can
// exceed the space that is really available.
float content_width() { return std::max(ImGui::GetContentRegionAvail().x, px(60)); }

// ---- header card ----

void draw_header(const GoogleFormPlayerState& state) {
    const GoogleFormModel& model = state.model;
    const Card card = begin_card(HEADER_MARGIN);
    ImGui::Indent(px(HEADER_MARGIN - CARD_MARGIN));
    ui::text_wrapped(model.title, 20.0f, ui::palette::NAVY);
    if (!model.description.empty()) {
        ui::space(4);
        ui::text_wrapped(model.description, 13.0f, ui::palette::SLATE);
    }
    if (auto badge = section_badge(state)) {
        ui::space(8);
        ui::badge(*badge, ui::palette::INDIGO_TINT, ui::palette::INDIGO_BORDER, ui::palette::INDIGO,
                  false);
    }
    for (const std::string& warning : model.warnings) {
        ui::space(4);
        ui::text_wrapped("\u26a0 " + warning, ui::DEFAULT_TEXT_SIZE, AMBER);
    }
    if (!state.status_text.empty()) {
        ui::space(6);
        ui::text_wrapped(state.status_text, ui::DEFAULT_TEXT_SIZE, ui::palette::SLATE);
    }
    // Stays while the answers are only in memory, so that nobody takes them for saved.
    if (state.draft_save.failed()) {
        ui::space(6);
        ui::text_wrapped("\u26a0 " + storage::draft_failure_text(state.draft_save.error()),
                         ui::DEFAULT_TEXT_SIZE, ui::palette::RED);
    }
    ImGui::Unindent(px(HEADER_MARGIN - CARD_MARGIN));
    const ImRect rect = end_card(card);
    // The indigo strip along the top edge, over the card's own rounded corners.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // end_card has already merged the channels, so this lands on top of the card's fill. The
    // window's full rectangle is needed as the clip again because the strip reaches into the side
    // padding.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    dl->PushClipRect(window->Rect().Min, window->Rect().Max, false);
    dl->AddRectFilled(rect.Min, ImVec2(rect.Max.x, rect.Min.y + px(STRIP_HEIGHT)),
                      ui::palette::INDIGO, px(CARD_ROUNDING), ImDrawFlags_RoundCornersTop);
    dl->PopClipRect();
}

// ---- item cards and controls ----

void draw_grid_heading(const std::string& heading) {
    // Call this only between begin_card and end_card, as it draws its box on channel 1. The text
    // is laid out first, then the box is fitted around it and placed beneath.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = content_width();
    ImGui::Dummy(ImVec2(0, std::max(px(8) - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
    ImGui::Indent(px(10));
    // Takes 10 off on each side, matching the indent. The division by zoom turns pixels into
    // unscaled units: 800 pixels at zoom 2 give 400 - 20 = 380.
    ui::text_wrapped(heading, 13.0f, ui::palette::SLATE, std::max(width / ui::zoom() - 20, 10.0f));
    ImGui::Unindent(px(10));
    // Read from the text just drawn, so the box grows with the number of wrapped lines.
    const float bottom = ImGui::GetItemRectMax().y + px(8);
    dl->ChannelsSetCurrent(1);
    dl->AddRectFilled(start, ImVec2(start.x + width, bottom), ui::palette::LIGHT_FILL, px(8));
    dl->AddRect(start, ImVec2(start.x + width, bottom), ui::palette::BORDER_GREY, px(8), 0,
                px(1.0f));
    // Back to the content channel; otherwise the question that follows would be drawn on the box
    // layer.
    dl->ChannelsSetCurrent(2);
    ImGui::SetCursorScreenPos(ImVec2(start.x, bottom));
    ImGui::Dummy(ImVec2(0, 0));
}

void single_line_field(const GoogleFormItem& item, const GoogleFormAnswers& answers,
                       GoogleFormPlayerActions& actions) {
    // The field edits a fresh copy taken from the stored answers on each frame. A missing answer
    // shows as an empty field.
    std::string value = stored_text(answers, item.entry_name).value_or("");
    const std::string before = value;
    (void)ui::text_field(item.entry_name, &value, ANSWER_HINT);
    // Comparing the text, rather than using the widget's result, yields an edit only in frames
    // where the value really differs from the stored one.
    if (value != before) {
        actions.edits.push_back({item.entry_name, std::move(value), false});
    }
}

void multi_line_field(const GoogleFormItem& item, const GoogleFormAnswers& answers,
                      GoogleFormPlayerActions& actions) {
    std::string value = stored_text(answers, item.entry_name).value_or("");
    const std::string before = value;
    // Grows with the answer to three times its resting height, then scrolls.
    (void)ui::wrapped_text_area(item.entry_name, &value, ANSWER_HINT, {0, 96, 288});
    if (value != before) {
        actions.edits.push_back({item.entry_name, std::move(value), false});
    }
}

void dropdown(const GoogleFormItem& item, const GoogleFormAnswers& answers,
              GoogleFormPlayerActions& actions) {
    const std::string shown = dropdown_label(answers, item.entry_name);
    const auto stored = stored_text(answers, item.entry_name);
    int current = -1;
    for (size_t i = 0; i < item.options.size(); ++i) {
        if (stored && *stored == item.options[i]) {
            current = static_cast<int>(i);
        }
    }
    // The shared drop-down, recorded under the text it shows, so that a test opens it by what the
    // student sees.
    const float width = std::min(360.0f, content_width() / ui::zoom());
    int chosen = -1;
    if (ui::combo(item.entry_name, shown, item.options, current, &chosen, width)) {
        actions.edits.push_back(
            {item.entry_name, item.options[static_cast<size_t>(chosen)], false});
    }
}

// The label of an option row: a scale's two ends carry the teacher's words ("1 — Sangat kurang").
std::string option_label(const GoogleFormItem& item, size_t i) {
    const std::string& option = item.options[i];
    if (!is_kind<LinearScale>(item.kind)) {
        return option;
    }
    if (i == 0 && !item.low_label.empty()) {
        return option + " \u2014 " + item.low_label;
    }
    if (i + 1 == item.options.size() && i != 0 && !item.high_label.empty()) {
        return option + " \u2014 " + item.high_label;
    }
    return option;
}

// "Other": its row, then the field for its text. Typing chooses it, as in Google's own page.
void other_row(const GoogleFormItem& item, const GoogleFormAnswers& answers, bool ticks,
               GoogleFormPlayerActions& actions) {
    const auto stored = stored_text(answers, item.entry_name);
    const bool selected = ticks ? is_ticked(answers, item.entry_name, OTHER_OPTION)
                                : (stored && *stored == OTHER_OPTION);
    const char* marker =
        ticks ? (selected ? "\u2713" : "\u2610") : (selected ? "\u25cf" : "\u25cb");
    ImGui::PushID("other");
    if (ui::option_row(marker, OTHER_LABEL, selected)) {
        actions.edits.push_back({item.entry_name, OTHER_OPTION, ticks});
    }
    const std::string name = other_response_name(item.entry_name);
    std::string typed = stored_text(answers, name).value_or("");
    const std::string before = typed;
    (void)ui::text_field(name, &typed, OTHER_HINT);
    if (typed != before) {
        actions.edits.push_back({name, typed, false});
        if (!selected && !text::is_blank(typed)) {
            actions.edits.push_back({item.entry_name, OTHER_OPTION, ticks});
        }
    }
    ImGui::PopID();
}

void option_rows(const GoogleFormItem& item, const GoogleFormAnswers& answers, bool ticks,
                 GoogleFormPlayerActions& actions) {
    const auto stored = stored_text(answers, item.entry_name);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, px(6)));
    for (size_t i = 0; i < item.options.size(); ++i) {
        const std::string& option = item.options[i];
        ImGui::PushID(static_cast<int>(i));
        const bool selected =
            ticks ? is_ticked(answers, item.entry_name, option) : (stored && *stored == option);
        const char* marker =
            ticks ? (selected ? "\u2713" : "\u2610") : (selected ? "\u25cf" : "\u25cb");
        if (ui::option_row(marker, option_label(item, i), selected)) {
            actions.edits.push_back({item.entry_name, option, ticks});
        }
        ImGui::PopID();
    }
    if (item.has_other) {
        other_row(item, answers, ticks, actions);
    }
    ImGui::PopStyleVar();
}

void draw_control(const GoogleFormItem& item, const GoogleFormAnswers& answers,
                  GoogleFormPlayerActions& actions) {
    // The branches are chosen at compile time for each alternative of the variant. A kind not
    // named here falls to the last branch, so it must be a type that unsupported_line accepts, or
    // the code does not compile.
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, ShortAnswer>) {
                single_line_field(item, answers, actions);
            } else if constexpr (std::is_same_v<Kind, Paragraph>) {
                multi_line_field(item, answers, actions);
            } else if constexpr (std::is_same_v<Kind, MultipleChoice> ||
                                 std::is_same_v<Kind, LinearScale>) {
                option_rows(item, answers, false, actions);
            } else if constexpr (std::is_same_v<Kind, Dropdown>) {
                dropdown(item, answers, actions);
            } else if constexpr (std::is_same_v<Kind, Checkboxes>) {
                option_rows(item, answers, true, actions);
            } else {
                ui::text_wrapped(unsupported_line(kind), ui::DEFAULT_TEXT_SIZE, AMBER);
            }
        },
        item.kind);
}

// The form gives each picture the size it lays it out at, so its placeholder has its final height.
void form_image(const GoogleFormImage& image) {
    std::optional<ui::PictureSize> hint;
    if (image.width > 0 && image.height > 0) {
        hint = ui::PictureSize{image.width, image.height};
    }
    ui::picture(image.url, "Lampiran gambar: " + image.url, hint);
}

void draw_item(const GoogleFormItem& item, const GoogleFormAnswers& answers, bool marked,
               GoogleFormPlayerActions& actions) {
    const Card card = begin_card(CARD_MARGIN, marked ? MARKED_LOOK : CardLook{});
    if (!item.grid_heading.empty()) {
        draw_grid_heading(item.grid_heading);
        ui::space(8);
    }
    ui::text_wrapped(item.title, 14.5f, ui::palette::NAVY);
    if (item.required) {
        ImGui::SameLine(0, px(4));
        ui::text("*", 15.0f, ui::palette::RED);
    }
    if (!item.description.empty()) {
        ui::text_wrapped(item.description, 12.0f, ui::palette::MUTED_TEXT);
    }
    if (item.image) {
        ui::space(6);
        form_image(*item.image);
    }
    ui::space(8);
    draw_control(item, answers, actions);
    // Under the control: the answer that takes it away moves nothing above it in the card.
    if (marked) {
        ui::space(4);
        ui::text_wrapped(MARK_TEXT, 12.0f, ui::palette::RED);
    }
    (void)end_card(card);
}

// ---- keeping the view in place ----

// Cards are named within a section by what they show: the header, an item, an image item.
constexpr int HEADER_KEY = 0;
int item_key(size_t index) { return 1 + 2 * static_cast<int>(index); }
int picture_key(size_t index) { return 2 + 2 * static_cast<int>(index); }

// A picture above the view that arrives, or learns its size, moves every card under it; so does a
// new column width that wraps the texts anew. The card at the top of the view is kept from frame
// to frame in the column's own storage, and when it is laid out higher or lower than in the frame
// before, the column scrolls by as much: the card the student looks at stays where it was. When a
// notice appears above the buttons (KeepButtons), the buttons are kept instead, if they were in
// view. A request to scroll elsewhere (Top, FirstMarked) leaves the view to that request.
//
// The card is found moved in the middle of a frame, after everything above it was laid out at the
// old scroll. Everything drawn so far then lies above the view, and it is moved up with the
// scroll, so that this frame already shows the card in place. That cannot be done for a child
// window drawn above (a paragraph field has its own draw list and clip): the scroll is then set
// for the next frame, and this one still shows the move.
class ViewAnchor {
public:
    explicit ViewAnchor(FormScroll request)
        : request_(request), first_vertex_(ImGui::GetWindowDrawList()->VtxBuffer.Size) {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        last_key_ = storage->GetInt(ImGui::GetID("anchor_key"), -1);
        last_y_ = storage->GetFloat(ImGui::GetID("anchor_y"), 0);
        last_buttons_y_ = storage->GetFloat(ImGui::GetID("buttons_y"), -1);
        view_top_ = ImGui::GetScrollY();
        view_bottom_ = view_top_ + ImGui::GetWindowHeight();
    }
    ViewAnchor(const ViewAnchor&) = delete;
    ViewAnchor& operator=(const ViewAnchor&) = delete;
    ~ViewAnchor() {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        storage->SetInt(ImGui::GetID("anchor_key"), key_);
        storage->SetFloat(ImGui::GetID("anchor_y"), y_);
        storage->SetFloat(ImGui::GetID("buttons_y"), buttons_y_);
    }

    // At the top of each card.
    void card(int key) {
        const float y = ImGui::GetCursorPosY();
        if (request_ != FormScroll::Top && request_ != FormScroll::FirstMarked && !moved_ &&
            key == last_key_ && std::fabs(y - last_y_) >= 0.5f) {
            follow(y - last_y_);
            moved_ = true;
            key_ = key;
            y_ = y;
        }
        if (!moved_ && (key_ < 0 || y <= view_top_)) {
            key_ = key;
            y_ = y;
        }
    }
    // At the top of the button row, `height` pixels high.
    void buttons(float height) {
        const float y = ImGui::GetCursorPosY();
        const bool was_in_view =
            last_buttons_y_ >= view_top_ && last_buttons_y_ + height <= view_bottom_;
        if (request_ == FormScroll::KeepButtons && was_in_view &&
            std::fabs(y - last_buttons_y_) >= 0.5f) {
            ImGui::SetScrollY(view_top_ + (y - last_buttons_y_));
        }
        buttons_y_ = y;
    }

private:
    // Scrolls by `delta` pixels, with what was drawn since the column began.
    void follow(float delta) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        if (!window->DC.ChildWindows.empty()) {
            ImGui::SetScrollY(view_top_ + delta);
            return;
        }
        ImDrawList* dl = window->DrawList;
        for (int i = first_vertex_; i < dl->VtxBuffer.Size; ++i) {
            dl->VtxBuffer[i].pos.y -= delta;
        }
        window->Scroll.y += delta;
        for (ImVec2* at :
             {&window->DC.CursorPos, &window->DC.CursorPosPrevLine, &window->DC.CursorStartPos,
              &window->DC.CursorMaxPos, &window->DC.IdealMaxPos}) {
            at->y -= delta;
        }
    }

    FormScroll request_;
    int first_vertex_ = 0;
    int last_key_ = -1;
    float last_y_ = 0;
    float last_buttons_y_ = -1;
    float view_top_ = 0;
    float view_bottom_ = 0;
    int key_ = -1;
    float y_ = 0;
    float buttons_y_ = -1;
    bool moved_ = false;
};

// The image items of the section that stand before item `before` (items.size(): after the last).
void draw_pictures(const GoogleFormPlayerState& state, size_t before, ViewAnchor& anchor) {
    const auto& pictures = state.model.pictures;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const GoogleFormPicture& p = pictures[i];
        if (p.section != state.current_section || p.before_item != before) {
            continue;
        }
        anchor.card(picture_key(i));
        const Card card = begin_card(CARD_MARGIN);
        if (!p.title.empty()) {
            ui::text_wrapped(p.title, 14.5f, ui::palette::NAVY);
        }
        if (!p.description.empty()) {
            ui::text_wrapped(p.description, 12.0f, ui::palette::MUTED_TEXT);
        }
        form_image(p.image);
        (void)end_card(card);
        ui::space(10);
    }
}

// Pictures after the section's last item: those standing before an item of a later section, or
// after every item.
void draw_pictures_after_items(const GoogleFormPlayerState& state, ViewAnchor& anchor) {
    const auto& items = state.model.items;
    size_t end = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].section > state.current_section) {
            end = i;
            break;
        }
    }
    // A picture of this section with no item after it in this section stands before `end` or
    // later; the ones standing before an item of this section were drawn with that item.
    for (size_t before = end; before <= items.size(); ++before) {
        bool drawn_with_item =
            before < items.size() && items[before].section == state.current_section;
        if (!drawn_with_item) {
            draw_pictures(state, before, anchor);
        }
    }
}

// ---- navigation and confirmation ----

// The previous button's least height, which is the row's: the filled button beside it is centred.
constexpr float ROW_HEIGHT = 38.0f;

// `height` in pixels: that of the filled button beside it.
bool previous_button(float height) {
    const char* label = "\u2b05 Bagian Sebelumnya";
    const ImVec2 ts = ui::measure_text(label, ui::DEFAULT_TEXT_SIZE);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, px(10));
    ImGui::PushFont(ui::font(ui::DEFAULT_TEXT_SIZE));
    const bool clicked =
        ImGui::Button(label, ImVec2(std::max(px(150), ts.x + px(24)), std::max(height, ts.y)));
    ImGui::PopFont();
    ImGui::PopStyleVar();
    (void)ui::record_last_item(ui::WidgetKind::Button, label);
    return clicked;
}

// The refusal or failure of the header card once more above the buttons: the student pressed
// there, and the header may be screens away.
void draw_button_notice(const std::string& text) {
    const Card card = begin_card(12.0f, NOTICE_LOOK);
    ui::text_wrapped(text, ui::DEFAULT_TEXT_SIZE, ui::palette::RED);
    (void)end_card(card);
    ui::space(8);
}

// The row spans the cards' edges, in the column's side padding: its clip is widened for it, and
// the content width is kept that of the cards' content, so that the column never scrolls sideways.
void draw_navigation(const GoogleFormPlayerState& state, ViewAnchor& anchor,
                     GoogleFormPlayerActions& actions) {
    ui::space(6);
    if (!state.status_text.empty()) {
        draw_button_notice(state.status_text);
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float row_height = px(ROW_HEIGHT);
    anchor.buttons(row_height);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const ImVec2 kept_max = window->DC.CursorMaxPos;
    const ImVec2 kept_ideal = window->DC.IdealMaxPos;
    ImGui::PushClipRect(window->Rect().Min, window->Rect().Max, false);
    const bool next = has_next_section(state);
    const char* label = next ? "Bagian Berikutnya \u27a1" : "Kirim Jawaban";
    // Both buttons are as tall as the filled one, on the row's middle line.
    const ImVec2 size = ui::filled_button_size(label);
    const float button_y = row.y + std::max(0.0f, (row_height - size.y) / 2);
    float taken = card_left();
    if (has_previous_section(state)) {
        ImGui::SetCursorScreenPos(ImVec2(card_left(), button_y));
        actions.previous_section = previous_button(size.y);
        taken = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
    }
    ImGui::SetCursorScreenPos(ImVec2(std::max(taken, card_right() - size.x), button_y));
    const bool pressed = ui::filled_button(label, next ? ui::palette::NAVY : ui::palette::INDIGO,
                                           ui::palette::WHITE);
    if (next) {
        actions.next_section = pressed;
    } else {
        actions.submit = pressed;
    }
    ImGui::PopClipRect();
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + std::max(row_height, size.y)));
    ImGui::Dummy(ImVec2(0, 0));
    window->DC.CursorMaxPos.x = kept_max.x;
    window->DC.IdealMaxPos.x = kept_ideal.x;
    ui::space(24);
}

void draw_confirmation(const GoogleFormPlayerState& state, GoogleFormPlayerActions& actions) {
    if (ui::begin_window("Konfirmasi Kirim Jawaban", 340, true)) {
        ui::text_wrapped("Kirim semua jawaban Google Form sekarang?", ui::DEFAULT_TEXT_SIZE,
                         ui::palette::SLATE);
        ui::space(12);
        float width = ui::measure_text("Batal", ui::DEFAULT_TEXT_SIZE).x + px(24);
        if (offers_confirm_button(state)) {
            width += ui::filled_button_size("Ya, Kirim").x + ImGui::GetStyle().ItemSpacing.x;
        }
        ImGui::SetCursorPosX(
            std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
        if (offers_confirm_button(state)) {
            actions.confirmed =
                ui::filled_button("Ya, Kirim", ui::palette::INDIGO, ui::palette::WHITE);
            ImGui::SameLine();
        }
        actions.cancelled = ui::button("Batal");
    }
    ui::end_window();
}

} // namespace

GoogleFormPlayerActions draw_google_form_player(const GoogleFormPlayerState& state) {
    GoogleFormPlayerActions actions;
    // Every sitting's widgets are its own. Trap: when another form (or another student's) opens
    // in the very frame after this one was shown, a text field still being typed into would
    // otherwise have the same ID there, and ImGui would write its edit buffer, the previous
    // form's answer, into the new form's answer.
    ImGui::PushID(std::to_string(state.sitting).c_str());
    const float avail = ImGui::GetContentRegionAvail().x / ui::zoom();
    // 360 to 740 points, but never closer than 16 points to either side.
    const float column =
        std::max(std::min(std::clamp(avail - 32, 360.0f, 740.0f), avail - 32), 120.0f);
    ImGui::Dummy(ImVec2(0, px(16)));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(0.0f, (avail - column) / 2) * ui::zoom());

    // A section or a sitting opens at its top, in its first frame already.
    if (state.scroll == FormScroll::Top) {
        ImGui::SetNextWindowScroll(ImVec2(0, 0));
        actions.scrolled = true;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(CARD_MARGIN), 0));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    const bool shown =
        ImGui::BeginChild("google_form_column",
                          ImVec2(px(column), std::max(ImGui::GetContentRegionAvail().y, px(60))),
                          false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    if (shown) {
        // A refusal whose first item is in another section keeps the buttons in place instead.
        const std::optional<size_t> scroll_to =
            state.scroll == FormScroll::FirstMarked ? first_marked_in_section(state) : std::nullopt;
        FormScroll request = state.scroll;
        if (request == FormScroll::FirstMarked && !scroll_to) {
            request = FormScroll::KeepButtons;
        }
        if (request != FormScroll::Top && request != FormScroll::Stay) {
            actions.scrolled = true;
        }
        ViewAnchor anchor(request);
        anchor.card(HEADER_KEY);
        draw_header(state);
        ui::space(12);
        for (size_t index : visible_items(state)) {
            draw_pictures(state, index, anchor);
            anchor.card(item_key(index));
            if (scroll_to == index) {
                ImGui::SetScrollY(std::max(0.0f, ImGui::GetCursorPosY() - px(12)));
            }
            ImGui::PushID(static_cast<int>(index));
            draw_item(state.model.items[index], state.answers, is_marked(state, index), actions);
            ImGui::PopID();
            ui::space(10);
        }
        draw_pictures_after_items(state, anchor);
        draw_navigation(state, anchor, actions);
    }
    ImGui::EndChild();

    if (state.confirm_open) {
        draw_confirmation(state, actions);
    }
    ImGui::PopID();
    return actions;
}

} // namespace tavrosel::gform
