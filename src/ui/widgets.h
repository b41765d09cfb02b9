#pragma once

// The shared widgets and the thin wrappers through which every screen draws. Sizes are logical
// points (scaled by the zoom), colours packed ImU32 (ui::rgb). Widgets keep no state between
// frames; the interactive ones return true in the frame in which they were clicked (main mouse
// button, or activated from the keyboard while focused). Every call records itself into the
// attached test probe (ui/probe.h).

#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/probe.h"
#include "ui/style.h"

namespace tavrosel::ui {

// An information window: a title and a message, closed with "Mengerti".
struct InfoPopup {
    std::string title;
    std::string message;
};

enum class RoundGlyph { Debugger, Update };
enum class OutlineGlyph { Key, Link };
// The six glyphs of the home screen's security tiles.
enum class TileGlyph {
    FullScreen = 0,
    Keyboard = 1,
    Shield = 2,
    Monitor = 3,
    Chip = 4,
    Document = 5
};
enum class TileStatus { Ok = 0, Bad = 1, Info = 2 };

// ---- the nine shared widgets ----
void badge(std::string_view text, ImU32 fill, ImU32 border, ImU32 text_colour, bool mono);
bool pill_button(std::string_view text, ImU32 fill, ImU32 border, ImU32 text_colour);
// `min_height` (points) matches a taller neighbour in the same row.
bool filled_button(std::string_view text, ImU32 fill, ImU32 text_colour, float min_height = 34.0f);
// The size in pixels that filled_button takes for `text`.
[[nodiscard]] ImVec2 filled_button_size(std::string_view text, float min_height = 34.0f);
bool icon_button(std::string_view icon, std::string_view hover);
bool round_icon_button(ImU32 fill, ImU32 border, ImU32 glyph_colour, RoundGlyph glyph,
                       std::string_view hover);
bool feature_tile(float width, std::string_view label, TileGlyph glyph, TileStatus status);
bool option_row(std::string_view marker, std::string_view text, bool selected);
bool outline_button(float width, std::string_view text, OutlineGlyph glyph);
bool primary_button(float width, std::string_view text, bool qr_glyph);

// The hover colour of round_icon_button: red and green lowered by 14, blue by 10, opaque.
[[nodiscard]] ImU32 round_hover_fill(ImU32 fill);

// ---- wrappers over the toolkit ----
// A label. colour 0 means the style's text colour.
void text(std::string_view s, float points = DEFAULT_TEXT_SIZE, ImU32 colour = 0);
// A label wrapping at the right edge of the current area (or at `wrap_width` points when > 0).
void text_wrapped(std::string_view s, float points = DEFAULT_TEXT_SIZE, ImU32 colour = 0,
                  float wrap_width = 0);
// A label that can be clicked (the home footer).
bool clickable_text(std::string_view s, float points, ImU32 colour);
// A plain button in the toolkit look of the installed style.
bool button(std::string_view label);
// Attaches a tooltip to the last item (shown while hovered).
void tooltip(std::string_view hover);

struct TextFieldOptions {
    float width = 0;       // points; 0 = the rest of the line
    bool password = false; // masked
    bool focus = false;    // take keyboard focus in this frame
};
// A single-line text field on the extreme background with the state's border. `id` names it (not
// shown); `hint` is shown while empty. Returns true in the frame in which Enter was pressed while
// it had focus.
bool text_field(std::string_view id, std::string* value, std::string_view hint,
                const TextFieldOptions& options = {});

// The size in pixels of `s` drawn at `points`.
[[nodiscard]] ImVec2 measure_text(std::string_view s, float points, Face face = Face::Proportional);

// Vertical space in points after the item spacing.
void space(float points);
// A spinner of `radius` points on the current line.
void spinner(float radius, ImU32 colour);

// The soft shadow of the current window (call between its Begin and End, once a frame): painted
// in a window of its own kept right behind it in the display order, so that it falls on whatever
// lies below, on either renderer. begin_window (Window) and ui::combo (Popup) cast theirs
// themselves; a window begun straight with the toolkit calls this.
enum class Shadow { Window, Popup };
void shadow_current_window(Shadow kind);

// A window for a dialog, centred when it first appears, with the window shadow. Call end_window
// whatever it returns.
// `fit_height` (with a width): the window is `default_width` points wide and as tall as its
// content in every frame, for a dialog whose content changes while it is open (an error line
// under a field, a new zoom); it scrolls only when the display is too short for it, and moves
// back inside the display when it grew past its edge.
bool begin_window(std::string_view title, float default_width = 0, bool fit_height = false);
void end_window();

// A borderless, square, fixed window filling a strip of the display (the frame's bars and central
// panel), `padding` in pixels. Call ImGui::End whatever it returns.
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding,
                 ImGuiWindowFlags extra = 0);

// A framed area: the content goes between begin_box and end_box. width 0 fits the content.
// Boxes do not nest.
struct BoxStyle {
    ImU32 fill = palette::WHITE;
    ImU32 border = palette::BORDER_GREY;
    float border_width = 1.0f;
    float rounding = 10.0f;
    float margin_x = 12.0f;
    float margin_y = 10.0f;
    float width = 0.0f;
};
void begin_box(const BoxStyle& style);
void end_box();

// Text painted at a point (centred on it), recorded like a label. For widgets and screens that
// paint their own shapes.
void paint_text_centered(ImDrawList* dl, ImVec2 centre, std::string_view s, float points,
                         ImU32 colour, Face face = Face::Proportional);
// Records a painted text whose rectangle the caller knows.
void record_text(std::string_view s, ImVec2 min, ImVec2 max, float points, ImU32 colour);

// ---- recording for the probe ----
// Every control drawn straight with the toolkit records itself through these, so that the UI
// tests find it by its label like the wrappers. Both return the new item for the caller to fill
// in (detail, colour), or nullptr while no probe is attached (always in the client).
// An item with `label` and the rectangle min..max (pixels), in the current window.
ProbeItem* record_item(WidgetKind kind, std::string_view label, ImVec2 min, ImVec2 max);
// The toolkit's last item, with its hover state.
ProbeItem* record_last_item(WidgetKind kind, std::string_view label);

} // namespace tavrosel::ui
