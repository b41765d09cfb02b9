#include "ui_harness.h"

#include <chrono>
#include <cstdint>

#include "api/api_client.h"
#include "ui/fonts.h"

namespace tavrosel::testing {
namespace {

constexpr int KEY_ENTER = 1;
// Every other key of the toolkit's map sits at its own index above Enter's.
constexpr int KEY_BASE = 10;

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
    for (int k = 0; k < ImGuiKey_COUNT; ++k) {
        io.KeyMap[k] = KEY_BASE + k;
    }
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

int UiHarness::rendered_frame(const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    if (!ImGui::GetIO().Fonts->IsBuilt()) {
        ui::build_fonts(*ImGui::GetIO().Fonts, ui::zoom());
    }
    // A renderer's own id stays (a test that rasterises the frame gave the atlas one).
    if (ImGui::GetIO().Fonts->TexID == nullptr) {
        ImGui::GetIO().Fonts->SetTexID(
            reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    probe_.clear();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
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
    // A control beyond the visible part is scrolled to as a student would: the wheel over the
    // middle of the display, one notch a frame.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (int notch = 0;
         notch < 100 && item != nullptr && (item->rect.cy() >= display.y || item->rect.cy() < 0);
         ++notch) {
        ImGui::GetIO().MousePos = ImVec2(display.x / 2, display.y / 2);
        ImGui::GetIO().MouseWheel = item->rect.cy() >= display.y ? -1.0f : 1.0f;
        run_frame();
        item = probe_.find(label);
    }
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

bool UiHarness::click_in(app::FrameHost& host, std::string_view window, std::string_view label) {
    frame(host);
    const ui::ProbeItem* item = nullptr;
    for (const ui::ProbeItem* candidate : in_window(window)) {
        if (candidate->label == label) {
            item = candidate;
            break;
        }
    }
    if (item == nullptr) {
        return false;
    }
    hover([&] { frame(host); }, item->rect.cx(), item->rect.cy());
    mouse_down(true);
    frame(host);
    mouse_down(false);
    frame(host);
    return true;
}

bool UiHarness::frames_until(app::FrameHost& host, const std::function<bool()>& done,
                             std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        frame(host);
        if (done()) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void UiHarness::type(app::FrameHost& host, std::string_view utf8) {
    const std::string text(utf8);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame(host);
}

void UiHarness::type(const std::function<void()>& run_frame, std::string_view utf8) {
    const std::string text(utf8);
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    run_frame();
}

void UiHarness::press(const std::function<void()>& run_frame, ImGuiKey key, Mods mods) {
    ImGuiIO& io = ImGui::GetIO();
    const int index = io.KeyMap[key];
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.KeysDown[index] = true;
    run_frame();
    io.KeysDown[index] = false;
    run_frame();
    io.KeyCtrl = false;
    io.KeyShift = false;
}

void UiHarness::press_enter(app::FrameHost& host) {
    ImGui::GetIO().KeysDown[KEY_ENTER] = true;
    frame(host);
    ImGui::GetIO().KeysDown[KEY_ENTER] = false;
    frame(host);
}

HeldServer::HeldServer() {
    const auto hold = [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        requests_.push_back(req.method + " " + req.target);
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        res.status = 503;
    };
    server_.routes().Get(".*", hold);
    server_.routes().Post(".*", hold);
    server_.start();
}

HeldServer::~HeldServer() { release(); }

std::vector<std::string> HeldServer::requests() {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> HeldServer::wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
    return requests_;
}

void HeldServer::release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

AppFixture::AppFixture(AppOptions options) {
    Runtime* runtime = options.runtime;
    if (runtime == nullptr) {
        own_runtime = std::move(Runtime::start()).value();
        runtime = own_runtime.get();
    }
    platform.time = {9, 5};
    std::unique_ptr<app::Persistence> files;
    if (options.files_on_disk) {
        files = app::storage_persistence();
    } else {
        auto recording = std::make_unique<RecordingPersistence>();
        persistence = recording.get();
        files = std::move(recording);
    }
    app::ExamAppDeps deps;
    const std::string origin = options.origin.empty() ? school.origin() : options.origin;
    deps.config.base_url = origin;
    deps.config.zoom_scale = 1.0f;
    deps.api_client = std::make_shared<const api::ApiClient>(
        std::move(api::ApiClient::create(runtime->context(), origin, std::move(options.http)))
            .value());
    deps.runtime = runtime;
    deps.platform = &platform;
    deps.clock = &clock;
    deps.persistence = std::move(files);
    deps.windowed = options.windowed;
    app = std::make_unique<app::ExamApp>(std::move(deps));
}

AppFixture::~AppFixture() {
    // The held requests end first, so that nothing the app started waits on them.
    school.release();
    app.reset();
    own_runtime.reset();
}

} // namespace tavrosel::testing
