#include "app/probe_file.h"

#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/files.h"

namespace tavrosel::app {

namespace {

std::string one_line(std::string s) {
    for (char& c : s) {
        if (c == '\n' || c == '\t' || c == '\r') {
            c = ' ';
        }
    }
    return s;
}

} // namespace

ProbeFile::ProbeFile(const char* path) {
    if (path != nullptr && *path != '\0') {
        path_ = path;
        ui::set_probe(&probe_);
    }
}

ProbeFile::~ProbeFile() {
    if (!path_.empty()) {
        ui::set_probe(nullptr);
    }
}

void ProbeFile::before_frame() { probe_.clear(); }

void ProbeFile::after_frame(bool exam_shown) {
    if (path_.empty() || exam_shown) {
        return;
    }
    std::string text;
    for (const ui::ProbeItem& item : probe_.items) {
        char rect[96];
        std::snprintf(rect, sizeof rect, "%d %.0f %.0f %.0f %.0f\t", static_cast<int>(item.kind),
                      static_cast<double>(item.rect.x0), static_cast<double>(item.rect.y0),
                      static_cast<double>(item.rect.x1), static_cast<double>(item.rect.y1));
        text += rect + one_line(item.window) + "\t" + one_line(item.label) + "\t" +
                one_line(item.hover) + "\n";
    }
    if (text == written_) {
        return;
    }
    const std::string partial = path_ + ".part";
    {
        std::ofstream out(platform::fs_path(partial), std::ios::trunc | std::ios::binary);
        out << text;
    }
    if (platform::replace_file(partial, path_)) {
        written_ = std::move(text);
    }
}

} // namespace tavrosel::app
