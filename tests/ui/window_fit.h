#pragma once

// Whether a dialog window holds what it drew: for the tests of windows that size to their
// content.

#include <initializer_list>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/probe.h"

namespace tavrosel::testing {

// Empty when the window titled `title` was drawn in the probe's frame, shows no scrollbar, and
// each of `labels` was drawn in it, wholly inside its rectangle; else what is wrong. UI thread,
// after the frame.
inline std::string window_fit_problem(const ui::Probe& probe, std::string_view title,
                                      std::initializer_list<std::string_view> labels) {
    const ui::ProbeItem* window = probe.find(title, ui::WidgetKind::Window);
    if (window == nullptr) {
        return "no window " + std::string(title);
    }
    const ImGuiWindow* w = ImGui::FindWindowByName(std::string(title).c_str());
    if (w == nullptr) {
        return "no ImGui window " + std::string(title);
    }
    if (w->ScrollbarX || w->ScrollbarY) {
        return "a scrollbar shows";
    }
    const ui::ProbeRect& box = window->rect;
    for (std::string_view label : labels) {
        const ui::ProbeItem* item = nullptr;
        for (const ui::ProbeItem& candidate : probe.items) {
            if (candidate.window == title && candidate.label == label) {
                item = &candidate;
            }
        }
        if (item == nullptr) {
            return "not drawn: " + std::string(label);
        }
        const ui::ProbeRect& r = item->rect;
        if (r.x0 < box.x0 || r.y0 < box.y0 || r.x1 > box.x1 || r.y1 > box.y1) {
            return "cut: " + std::string(label) + " bottom " + std::to_string(r.y1) + " right " +
                   std::to_string(r.x1) + ", window bottom " + std::to_string(box.y1) + " right " +
                   std::to_string(box.x1);
        }
    }
    return {};
}

} // namespace tavrosel::testing
