#include "ui_harness.h"

#include <cstdint>

#include "ui/fonts.h"

namespace tavrosel::testing {
namespace {

constexpr int KEY_ENTER = 1;

// One atlas for every context of the test program: baking all sizes takes a while, so it is
// rebaked only when a test changes the zoom.
// Every size is asked for once at the start: the flows click where the last frame drew a widget,
// and a size baked between two frames (after a frame drew it scaled) may move it by a pixel or two.
ImFontAtlas& shared_atlas() {
    static ImFontAtlas* atlas = [] {
        ui::want_every_size();
        return new ImFontAtlas();
    }();
    return *atlas;
}

} // namespace

UiHarness::UiHarness(ImVec2 display) {
    context_ = ImGui::CreateContext(&shared_atlas());
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
    io.MousePos = ImVec2(-1000, -1000);
    ui::set_probe(&probe_);
}

UiHarness::~UiHarness() {
    ui::set_probe(nullptr);
    ImGui::DestroyContext(context_);
}

void UiHarness::frame(app::FrameHost& host) {
    ImGui::SetCurrentContext(context_);
    host.before_new_frame();
    if (ui::fonts_pending()) {
        ui::build_fonts(*ImGui::GetIO().Fonts, ui::zoom()); // as the window shell does
    }
    // A texture id as the renderer would set it: with the default null id ImGui cannot notice a
    // draw list that lost its font texture, which aborts the real client.
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    probe_.clear();
    ImGui::NewFrame();
    host.frame();
    ImGui::EndFrame();
}

void UiHarness::frame(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    if (!ImGui::GetIO().Fonts->IsBuilt() || ui::fonts_pending()) {
        ui::build_fonts(*ImGui::GetIO().Fonts, ui::zoom());
    }
    probe_.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::EndFrame();
}

std::vector<const ui::ProbeItem*> UiHarness::in_window(std::string_view window) const {
    std::vector<const ui::ProbeItem*> out;
    for (const ui::ProbeItem& item : probe_.items) {
        if (item.window == window) {
            out.push_back(&item);
        }
    }
    return out;
}

void UiHarness::hover(const std::function<void()>& run_frame, float x, float y) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    run_frame();
}

void UiHarness::mouse_down(bool down) { ImGui::GetIO().MouseDown[0] = down; }

bool UiHarness::click(const std::function<void()>& run_frame, std::string_view label) {
    // Lay out once more first: the previous frame's actions may have moved things.
    run_frame();
    const ui::ProbeItem* item = probe_.find(label);
    if (item == nullptr) {
        return false;
    }
    const float x = item->rect.cx();
    const float y = item->rect.cy();
    hover(run_frame, x, y);
    mouse_down(true);
    run_frame();
    mouse_down(false);
    run_frame();
    return true;
}

bool UiHarness::click(app::FrameHost& host, std::string_view label) {
    return click([&] { frame(host); }, label);
}

void UiHarness::type(app::FrameHost& host, std::string_view utf8) {
    const std::string text(utf8);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame(host);
}

void UiHarness::press_enter(app::FrameHost& host) {
    ImGui::GetIO().KeysDown[KEY_ENTER] = true;
    frame(host);
    ImGui::GetIO().KeysDown[KEY_ENTER] = false;
    frame(host);
}

AppFixture::AppFixture(Runtime* runtime, bool windowed) {
    platform.time = {9, 5};
    auto recording = std::make_unique<RecordingPersistence>();
    persistence = recording.get();
    app::ExamAppDeps deps;
    deps.config.base_url = "https://ujian.sekolah.example";
    deps.config.zoom_scale = 1.0f;
    deps.runtime = runtime;
    deps.platform = &platform;
    deps.clock = &clock;
    deps.persistence = std::move(recording);
    deps.windowed = windowed;
    deps.hooks.start_resolve = [this](app::ExamApp&, const std::string& text) {
        resolved.push_back(text);
    };
    app = std::make_unique<app::ExamApp>(std::move(deps));
}

} // namespace tavrosel::testing
