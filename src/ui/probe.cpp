/*
 * Holds the current probe and searches its recorded items, newest first when a single one is
 * wanted.
 */
#include "ui/probe.h"

namespace tavrosel::ui {
namespace {
// Not owned: whoever attaches a probe must detach it before destroying it.
Probe* g_probe = nullptr;
} // namespace

const ProbeItem* Probe::find(std::string_view text) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->label == text) {
            return &*it;
        }
    }
    // A separate pass, so an older label match beats a newer tooltip match.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->hover.empty() && it->hover == text) {
            return &*it;
        }
    }
    return nullptr;
}

// Label and tooltip rank equally here; the newest match wins.
const ProbeItem* Probe::find(std::string_view text, WidgetKind kind) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->kind == kind && (it->label == text || it->hover == text)) {
            return &*it;
        }
    }
    return nullptr;
}

// The pointers become invalid once `items` grows or is cleared.
std::vector<const ProbeItem*> Probe::containing(std::string_view part) const {
    std::vector<const ProbeItem*> out;
    for (const ProbeItem& item : items) {
        if (item.label.find(part) != std::string::npos) {
            out.push_back(&item);
        }
    }
    return out;
}

void set_probe(Probe* probe) { g_probe = probe; }
Probe* probe() { return g_probe; }

} // namespace tavrosel::ui
