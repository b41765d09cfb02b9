#pragma once

// Test aid for the Windows tests under wine, which cannot look into the client: with
// TAVROSEL_PROBE_FILE set, the window shell attaches a probe that records every widget and text a
// frame draws, and each frame that shows something else than the last one written replaces that
// file with one line per item: "<kind> <x0> <y0> <x1> <y1>\t<window>\t<label>\t<tooltip>", the
// rectangle in the window's pixels, the kind the number of ui::WidgetKind. The file appears whole
// (written beside it, then renamed). Without the variable no probe is attached.

#include <string>

#include "ui/probe.h"

namespace tavrosel::app {

class ProbeFile {
public:
    // `path` null or empty: does nothing at all.
    explicit ProbeFile(const char* path);
    ~ProbeFile();
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;

    // UI thread, around the frame.
    void before_frame();
    // While an exam's questions are on screen nothing is written (the file keeps the frame before
    // it): no setting may turn the client into a way to copy an exam out.
    void after_frame(bool exam_shown);

private:
    std::string path_;
    ui::Probe probe_;
    std::string written_;
};

} // namespace tavrosel::app
