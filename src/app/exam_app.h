#pragma once

// ExamApp: the whole state of the running client, owned by the UI thread and drawn every frame by
// frame.cpp. Background tasks get copies of what they need and report through the task channel;
// nothing else touches this object.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/cbt_records.h"
#include "api/server_info.h"
#include "app/frame_host.h"
#include "app/pending_writes.h"
#include "app/picture_loader.h"
#include "app/task_events.h"
#include "cbt/cbt_login.h"
#include "cbt/cbt_session.h"
#include "common/clock.h"
#include "common/event_queue.h"
#include "common/runtime.h"
#include "entry/hub_records.h"
#include "gform/google_form_player.h"
#include "storage/json_store.h"
#include "storage/retry_queue.h"
#include "support/lab_agent.h"
#include "ui/widgets.h"
#include "updater/download_progress.h"
#include "updater/update_check.h"

namespace tavrosel::api {
class ApiClient; // held behind a shared pointer; tasks copy the pointer (api/api_client.h)
}
namespace tavrosel::platform {
class Platform;
}
namespace tavrosel::lockdown {
class KioskGuard;
class FocusGuard;
class PasswordAttempts;
struct ExitLockState;
} // namespace tavrosel::lockdown

namespace tavrosel::app {

// ---- screens ----
// Each variant owns the data of its screen; the screens that are not built yet carry none.
struct Home {};
// The hub session whose links are listed.
struct Hub {
    entry::HubChooseResponse session;
};
// The login form: `token` (upper case; empty: the login opens without a preview) and the other
// fields of cbt::CbtLoginState.
struct CbtLogin : cbt::CbtLoginState {};
// Empty only when built without an exam (nothing is drawn then). `server` is the exam-server
// client the exam was loaded with; its submission goes there even if the configured address has
// changed since (null: the configured one).
struct CbtExam {
    std::optional<cbt::CbtSession> session;
    std::shared_ptr<const api::ApiClient> server = nullptr;
};
struct CbtResult {
    api::CbtSubmitResult result;
};
// The Google Form player (gform/google_form_player.h).
struct GoogleFormExam {
    gform::GoogleFormPlayerState player;
};
// The card after a recorded Google Form response.
struct GoogleFormDone {
    std::string title;
    std::string message;
};
using Screen =
    std::variant<Home, Hub, CbtLogin, CbtExam, CbtResult, GoogleFormExam, GoogleFormDone>;

// True on CbtExam and GoogleFormExam.
[[nodiscard]] bool in_exam(const Screen& screen);

// ---- pure rules of the frame ----
// The next text size of the top bar's button: the first of 0.95, 1.05, 1.15, 1.25, 1.35 above
// current + 0.02, else 0.95.
[[nodiscard]] float next_zoom_step(float current);
// The battery level shown: 0 or 1 shows as 1, an unknown charge (or no battery) as 100.
[[nodiscard]] int battery_display_percent(std::optional<int> reading);
// Red below 21 percent, amber otherwise.
[[nodiscard]] ImU32 battery_colour(int percent);
// "HH:MM".
[[nodiscard]] std::string clock_text_of(int hour, int minute);

// The files the frame writes. The client uses storage_persistence(); tests record the calls.
class Persistence {
public:
    virtual ~Persistence() = default;
    virtual Status save_config(const storage::AppConfig& config) = 0;
    virtual void log_activity(std::string_view category, std::string_view message) = 0;
    // Deletes active_session.json in the machine-wide directory; a missing file is no error.
    virtual void remove_active_session() = 0;
};
// storage::save_config, storage::log_activity and the machine-wide session file.
[[nodiscard]] std::unique_ptr<Persistence> storage_persistence();

class ExamApp;

// Entry points that other modules provide and startup wires in. A missing hook makes its button
// report "Fitur ini belum tersedia." instead of doing nothing or leaving a busy text behind.
struct AppHooks {
    // Step 6 of the entry submission: start the resolution task for the trimmed text.
    std::function<void(ExamApp&, const std::string&)> start_resolve;
    // Opens an address as an entry target with a fallback code (the "⌂" button).
    std::function<void(ExamApp&, const std::string&, const std::string&)> open_entry_target;
    // The hand-off to the CBT login for a trimmed, upper-cased token. Unset: the login screen
    // opens with the token and nothing is requested.
    std::function<void(ExamApp&, const std::string&)> open_cbt_login;
    // Starts the Google Form loading task for an address; the busy text is already set.
    std::function<void(ExamApp&, const std::string&)> open_google_form;
    // "Muat Ulang" on Hub and on CbtLogin.
    std::function<void(ExamApp&)> reload_hub;
    std::function<void(ExamApp&)> reload_cbt_login;
    std::function<void(ExamApp&)> start_flush;
    std::function<void(ExamApp&)> manual_update_check;
    std::function<void(ExamApp&)> update_download;
    std::function<void(ExamApp&)> refresh_server_info;
    // Lockdown: switch off, hook state, focus check, proctor lock.
    std::function<void(ExamApp&)> kiosk_off;
    std::function<bool()> hook_active;
    std::function<void(ExamApp&)> focus_check;
    std::function<bool()> exit_lock_active;
    // Ends the process at once after the update installer was started; empty: std::_Exit.
    std::function<void(int exit_code)> exit_process;
    // Server probes that belong to other modules (refresh_server_info starts them in order).
    std::function<void(ExamApp&)> start_silent_update_check;
    std::function<void(ExamApp&)> start_agent_status;
    // Dialog windows drawn by their own modules (frame step 11); each draws only while its flag is
    // set. The exit dialogs replace the frame's own unlocked forms when set.
    std::function<void(ExamApp&)> draw_qr_dialog;
    std::function<void(ExamApp&)> draw_exit_app_dialog;
    std::function<void(ExamApp&)> draw_exit_exam_dialog;
    std::function<void(ExamApp&)> draw_diagnostics;
};

// What startup hands to ExamApp.
struct ExamAppDeps {
    storage::AppConfig config;
    std::shared_ptr<const api::ApiClient> api_client; // built by startup from base_url
    Runtime* runtime = nullptr;                       // null: no task can start
    platform::Platform* platform = nullptr;           // required
    const Clock* clock = nullptr;                     // required
    std::unique_ptr<Persistence> persistence;         // required
    bool windowed = false;
    std::size_t pending_submissions = 0; // read from the retry queue at start
    // Shared with the exit-lock poll; null: a state of its own, so the lock comes from the
    // proctor state file alone.
    std::shared_ptr<lockdown::ExitLockState> exit_lock;
    AppHooks hooks;
};

struct Toast {
    std::string text;
    bool is_error = false;
    Clock::Instant shown_at;
};

// The update that the update check found: the whole reply, which the download needs.
using UpdateInfo = updater::UpdateCheckResponse;
// A downloaded and verified installer waiting until no exam runs and the exit lock is off.
struct ReadyUpdate {
    std::string installer_path;
    UpdateInfo update; // the offer it was verified against
};

inline constexpr auto TOAST_DURATION = std::chrono::seconds(5);
inline constexpr auto DEVICE_REFRESH_INTERVAL = std::chrono::milliseconds(2500);
inline constexpr auto RESEND_INTERVAL = std::chrono::seconds(10);
inline constexpr auto FOCUS_CHECK_INTERVAL = std::chrono::milliseconds(700);
// The shell asks for the next frame within this time even without input, so that task results
// are applied promptly.
inline constexpr auto REPAINT_WITHIN = std::chrono::milliseconds(250);

class ExamApp final : public FrameHost {
public:
    explicit ExamApp(ExamAppDeps deps);
    ~ExamApp() override;
    ExamApp(const ExamApp&) = delete;
    ExamApp& operator=(const ExamApp&) = delete;

    // ---- FrameHost ----
    void frame() override;
    bool on_close_requested() override;
    void on_exit() override;
    bool before_new_frame() override;

    // True once the user confirmed leaving the program or the session ended; the shell then
    // closes the window.
    [[nodiscard]] bool should_close() const override { return close_window_; }
    [[nodiscard]] bool shows_exam() const override { return in_exam(screen); }
    void attach_textures(ui::TextureMaker* maker) override { pictures.attach_textures(maker); }
    // The platform's session-end handler (log-off, shutdown; SIGTERM on Linux): logs
    // "SESSION_END", runs the exit steps at once (lockdown off, active_session.json removed)
    // whatever the exit lock says, and closes the window.
    void end_session();

    // ---- operations used by the screens and other modules ----
    void show_toast(std::string text, bool is_error);
    void return_home();
    // The entry submission for a typed token or URL, a decoded QR code or the start-up token.
    void submit_entry_input(std::string_view text);
    // Records a resolved address, classifies it and opens the target (entry_flow.cpp).
    void open_entry_target(const std::string& address, const std::string& fallback_code);
    // Switches to the CBT login for the token, trimmed and upper-cased (entry_flow.cpp).
    void open_cbt_login(std::string_view token);
    [[nodiscard]] bool exit_lock_active() const;
    // Opens the exit-exam dialog with empty password and error texts.
    void open_exit_exam_dialog();

    // ---- lockdown (lockdown_flow.cpp) ----
    // Called when an exam has opened (CBT exam loaded, Google Form opened): stores the label as
    // session_label, resets the violation count, writes active_session.json, locks the PC down
    // unless windowed and logs "EXAM_START". `label` is the exam token or the form's title.
    void start_exam_session(const std::string& label);
    // Violations of the current exam session (swallowed keys and focus restorations).
    [[nodiscard]] std::uint32_t blocked_count() const;
    [[nodiscard]] lockdown::KioskGuard& kiosk() { return *kiosk_; }
    [[nodiscard]] const std::shared_ptr<lockdown::ExitLockState>& exit_lock_state() const {
        return exit_lock_;
    }
    // Starts the five server probes: ping, silent update check, active tokens, students
    // directory, lab-agent status (app_wiring.cpp).
    void refresh_server_info();

    // Writes that must reach the disk (pending_writes.h): tried now, and after a failure tried
    // again by the frame until they succeed, with the failure shown as an error toast. Returns
    // the result of the try made now.
    Status write_or_retry(PendingWrite write);
    [[nodiscard]] bool writes_waiting(WriteLane lane) const { return writes_.waiting(lane); }

    // Hands a task to the runtime; `busy` becomes the busy text when given. A task copies what it
    // needs (api_client, task_sender(), inputs) and sends exactly one TaskEvent.
    void start_task(std::optional<std::string> busy, asio::awaitable<void> task);
    [[nodiscard]] TaskSender task_sender() const { return channel_.sender(); }
    [[nodiscard]] const Clock& clock() const { return *clock_; }
    [[nodiscard]] platform::Platform& platform() { return *platform_; }
    [[nodiscard]] Persistence& persistence() { return *persistence_; }
    [[nodiscard]] AppHooks& hooks() { return hooks_; }
    // Null when no task can start (tests without a runtime).
    [[nodiscard]] Runtime* runtime() const { return runtime_; }

    // ---- services ----
    storage::AppConfig config;
    std::shared_ptr<const api::ApiClient> api_client;

    // ---- server status ----
    std::vector<std::string> directory_classes; // the students directory, last received
    std::vector<api::StudentRecord> directory_students;
    std::string server_status_text = "Memeriksa koneksi server...";
    bool server_online = false;
    std::size_t active_token_count = 0;
    std::optional<UpdateInfo> update_info;
    bool update_downloading = false;
    // Written by the running download, read by the frame for the busy text.
    std::shared_ptr<updater::DownloadProgress> update_progress;
    // Offered by the home screen's update card ("Pasang Sekarang") once nothing blocks it.
    std::optional<ReadyUpdate> update_ready;
    support::AgentStatus agent_status;
    std::size_t pending_submissions = 0;

    // ---- device status ----
    bool single_monitor = true;
    int monitor_count = 1;
    int battery_percent = 100;
    std::string clock_text;

    // ---- entry ----
    bool qr_dialog_open = false;
    std::string qr_message;
    bool token_dialog_open = false;
    std::string token_text;
    bool url_dialog_open = false;
    std::string url_text = "https://";
    std::optional<std::string> hub_url;
    std::optional<ui::InfoPopup> info_popup;

    // ---- session ----
    Screen screen = Home{};
    std::optional<std::string> busy_message;
    std::string session_label;
    std::string exit_password_hash;
    std::uint64_t form_sittings = 0; // openings of a Google Form so far: each is a sitting
    PictureLoader pictures;          // the pictures of the exam on screen (picture_flow.h)

    // ---- lockdown and exit ----
    bool windowed = false;
    bool exit_app_dialog_open = false;
    std::string exit_app_password;
    std::string exit_app_error;
    bool exit_exam_dialog_open = false;
    std::string exit_exam_password;
    std::string exit_exam_error;

    // ---- diagnostics ----
    bool diagnostics_open = false;
    std::string settings_origin_text;
    std::string report_text;

    // ---- feedback ----
    std::optional<Toast> toast;
    bool style_applied = false;

private:
    // ---- frame steps (frame.cpp) ----
    void drain_events();
    void run_timers();
    void refresh_devices();
    void draw_top_bar(float height);
    void draw_toast_bar(float height);
    void draw_central_panel(float top, float bottom);
    void draw_home();
    void draw_dialogs();
    void draw_token_dialog();
    void draw_url_dialog();
    void draw_info_popup();
    void draw_exit_app_dialog();
    void draw_exit_exam_dialog();
    // Runs a hook, or tells the user the feature is missing from this build.
    bool run_hook(const std::function<void(ExamApp&)>& hook);
    // Fills the lockdown hooks that startup left empty with the app's own guards.
    void install_lockdown_hooks();
    // The exit dialogs while the lockdown module's screen draws them (lockdown_flow.cpp).
    void draw_exit_dialog(bool app_dialog);

    platform::Platform* platform_;
    const Clock* clock_;
    Runtime* runtime_;
    std::unique_ptr<Persistence> persistence_;
    AppHooks hooks_;
    EventChannel<TaskEvent> channel_;
    PendingWrites writes_;
    Clock::Instant last_device_refresh_;
    Clock::Instant last_resend_;
    Clock::Instant last_focus_check_;
    float fonts_zoom_ = 0.0f; // zoom of the baked fonts; 0 before the first bake
    bool close_window_ = false;
    bool focus_token_field_ = false;
    bool focus_url_field_ = false;
    std::shared_ptr<lockdown::ExitLockState> exit_lock_;
    std::unique_ptr<lockdown::KioskGuard> kiosk_;
    std::unique_ptr<lockdown::FocusGuard> focus_;
    // Wrong emergency passwords in a row, shared by both exit dialogs.
    std::unique_ptr<lockdown::PasswordAttempts> password_attempts_;
    int exit_app_drawn_frame_ = -10; // ImGui frame that last drew the dialog: focus on opening
    int exit_exam_drawn_frame_ = -10;
};

// Applies one task result on the UI thread (task_events.cpp).
void apply_task_event(ExamApp& app, TaskEvent&& event);

} // namespace tavrosel::app
