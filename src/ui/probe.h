#pragma once

// A record of what the wrappers drew in one frame, for the headless UI tests: every widget and
// every text, with its visible label, rectangle (pixels) and kind. Nothing is recorded while no
// probe is attached, which is the case in the client.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrosel::ui {

enum class WidgetKind {
    Text,   // a label or a text painted by a widget
    Button, // plain button of the toolkit look
    Badge,
    PillButton,
    FilledButton,
    IconButton,
    RoundIconButton,
    FeatureTile,
    OptionRow,
    OutlineButton,
    PrimaryButton,
    TextField,
    Window,
    Slider,    // detail: the value as "%.2f"
    TextArea,  // a multi-line field; label: its id, detail: its text
    Picture,   // a question's picture; label: its address, detail: "picture" or "placeholder"
    Card,      // a named framed area (ui::CardStyle::name)
    Separator, // a horizontal rule; label empty
};

struct ProbeRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    [[nodiscard]] float width() const { return x1 - x0; }
    [[nodiscard]] float height() const { return y1 - y0; }
    [[nodiscard]] float cx() const { return (x0 + x1) / 2; }
    [[nodiscard]] float cy() const { return (y0 + y1) / 2; }
};

struct ProbeItem {
    WidgetKind kind = WidgetKind::Text;
    std::string label;  // the visible text (a text field: its hint; a window: its title)
    std::string hover;  // tooltip text, if any
    std::string detail; // kind-specific: a tile's status sign, a field's current text
    std::vector<std::string> lines; // a wrapping field's drawn lines, top to bottom
    ProbeRect rect;
    std::uint32_t colour = 0; // text colour (ImU32), or a tile's status colour
    float font_points = 0;    // text size in points
    std::string window;       // title or name of the window it was drawn in
    bool hovered = false;
};

struct Probe {
    std::vector<ProbeItem> items;
    void clear() { items.clear(); }
    // The last item whose label (or, failing that, hover text) equals `text`; nullptr if none.
    [[nodiscard]] const ProbeItem* find(std::string_view text) const;
    [[nodiscard]] const ProbeItem* find(std::string_view text, WidgetKind kind) const;
    [[nodiscard]] bool has_text(std::string_view text) const { return find(text) != nullptr; }
    // Items whose label contains `part`.
    [[nodiscard]] std::vector<const ProbeItem*> containing(std::string_view part) const;
};

// Attaches a probe (nullptr detaches). UI thread.
void set_probe(Probe* probe);
[[nodiscard]] Probe* probe();

} // namespace tavrosel::ui
