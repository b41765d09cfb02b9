#pragma once

// What the window shell needs from the application object: the shell owns the native window and
// the GUI toolkit and calls these on the UI thread.

namespace tavrosel::ui {
class TextureMaker;
}

namespace tavrosel::app {

class FrameHost {
public:
    virtual ~FrameHost() = default;
    // Draws one frame (between ImGui::NewFrame and ImGui::Render).
    virtual void frame() = 0;
    // The user asked to close the window. Returns false to refuse (the frame then opens the
    // exit dialog itself).
    virtual bool on_close_requested() = 0;
    // Runs once when the window closes, before the shell tears the window down.
    virtual void on_exit() = 0;
    // Runs before ImGui::NewFrame: rebuilds the font atlas when the zoom changed. Returns true when
    // it did, so that the shell uploads the font texture again.
    virtual bool before_new_frame() = 0;
    // Polled after every frame: true once the application itself decided to close the window
    // (a confirmed exit). The shell then closes without asking on_close_requested again.
    [[nodiscard]] virtual bool should_close() const { return false; }
    // True while an exam's questions are on screen. The shell's test aid (TAVROSEL_PROBE_FILE)
    // writes nothing then: no setting may turn the client into a way to copy an exam out.
    [[nodiscard]] virtual bool shows_exam() const { return false; }
    // The renderer's texture maker for pictures, given once the renderer exists and taken back
    // (nullptr) before it goes; every texture made with it is released then.
    virtual void attach_textures(ui::TextureMaker* maker) { (void)maker; }
};

} // namespace tavrosel::app
