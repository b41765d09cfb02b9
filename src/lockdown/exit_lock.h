#pragma once

// The proctor's exit lock: the three machine-wide files shared with the lab's own components,
// the shared lock state, the poll of the proctor's PC, and the emergency password.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "common/result.h"

namespace tavrosel::lockdown {

// Wall-clock time in Unix milliseconds; injected so that tests move time instead of sleeping.
using WallClockMs = std::function<std::uint64_t()>;

inline constexpr std::uint16_t PROCTOR_PORT = 48890;
inline constexpr const char* PROCTOR_PATHS[] = {"/exit-lock", "/api/proctor/exit-lock"};
inline constexpr std::chrono::milliseconds POLL_PAUSE{5000};
inline constexpr std::chrono::milliseconds PROCTOR_CONNECT_TIMEOUT{1500};
inline constexpr std::chrono::milliseconds PROCTOR_TOTAL_TIMEOUT{2000};
// A time stamp is fresh while now minus it (0 when negative) stays below this.
inline constexpr std::uint64_t FRESH_LIMIT_MS = 90001;
// The poll rewrites the state file after this much time without a change.
inline constexpr std::uint64_t STATE_REWRITE_AFTER_MS = 25000;
inline constexpr std::uint64_t OVERRIDE_DURATION_MS = 600000;

inline constexpr const char* ACTIVE_SESSION_ENGINE = "windows_zembra";
inline constexpr const char* OVERRIDE_REASON_APP_EXIT = "emergency_app_exit_zembra";
inline constexpr const char* OVERRIDE_REASON_EXAM_EXIT = "emergency_password_zembra";

// ---- machine-wide files (compact JSON, keys in this order, in storage::machine_dir()) ----

// proctor_state.json. `proctor_ip` is written by a lab component; the client writes back the
// lock it last received.
struct ProctorStateFile {
    std::string proctor_ip;
    bool exit_lock = false;
    std::uint64_t updated_at = 0; // Unix ms of the proctor's last confirmation
};

[[nodiscard]] std::string proctor_state_path();
[[nodiscard]] std::string active_session_path();
[[nodiscard]] std::string proctor_override_path();

// Parses the state file's bytes; nothing when they are not a valid record (that counts as no
// file). Unknown keys are ignored, missing keys default; `proctor_ip` comes back trimmed.
[[nodiscard]] std::optional<ProctorStateFile> parse_proctor_state(std::string_view bytes);
[[nodiscard]] std::optional<ProctorStateFile> read_proctor_state(const std::string& path);
[[nodiscard]] std::string proctor_state_json(const ProctorStateFile& file);
[[nodiscard]] std::string active_session_json(std::string_view code, std::uint64_t updated_at_ms);
[[nodiscard]] std::string override_json(std::string_view reason, std::uint64_t override_until_ms);

// Writes active_session.json for a session that starts at `now_ms`.
Status write_active_session(std::string_view code, std::uint64_t now_ms);
// Deletes active_session.json; a missing file is fine.
void remove_active_session();
// After an accepted emergency password: deletes active_session.json, then writes
// proctor_override.json valid until `override_until_ms`. A failure to write is ignored.
void write_override_until(std::string_view reason, std::uint64_t override_until_ms);
// The same, valid for ten minutes from `now_ms`.
void write_override(std::string_view reason, std::uint64_t now_ms);

// ---- shared lock state ----

// Shared by the UI thread and the poll task (held through a shared_ptr). Independent atomic
// cells: a reader may see a new flag with an older answer time, which the freshness rule allows.
struct ExitLockState {
    std::atomic<bool> locked{false};
    std::atomic<bool> reachable{false};
    std::atomic<std::uint64_t> last_answer_ms{0}; // 0 = the proctor never answered
    // What proctor_state.json said when it was read last (note_state_file): its exit_lock and
    // updated_at, false and 0 while there is no readable file.
    std::atomic<bool> file_locked{false};
    std::atomic<std::uint64_t> file_updated_at{0};
};

// True when `stamp_ms` is non-zero and less than 90 s old (a stamp in the future counts as age 0).
[[nodiscard]] bool is_fresh(std::uint64_t stamp_ms, std::uint64_t now_ms);

// Reads the state file at `path` into the file cells of `state`, and returns it. The start-up
// reads it once before the first frame; the poll reads it again at every round.
std::optional<ProctorStateFile> note_state_file(ExitLockState& state, const std::string& path);

// Whether leaving the program or an exam needs the emergency password now: the poll's decision
// while its last answer is fresh, else a fresh locked confirmation of the state file as it was
// read last. Reads no file: the top bar asks in every frame, and a file that another program
// holds must not stall the UI thread. Any thread.
[[nodiscard]] bool exit_lock_active(const ExitLockState& state, std::uint64_t now_ms);

// ---- the poll ----

// An HTTP answer of the proctor service, as the poll's fetch function returns it.
struct ProctorReply {
    int status = 0;
    std::string body;
};

// GETs `url` (plain HTTP, no body, no cookies, default headers, 1.5 s connect / 2 s total
// time-out). An error value is a transport failure. Must not throw; the poll catches anyway.
using ProctorFetch = std::function<asio::awaitable<Result<ProctorReply>>(std::string url)>;

// The lock from one reply: a 2xx status and a JSON object whose `exit_lock` is a boolean.
[[nodiscard]] std::optional<bool> parse_proctor_answer(const ProctorReply& reply);

// True for an address the URL can carry as its host: an IPv4 address or a DNS name (letters,
// digits, '-' and '.'). Anything else could move the request to another port or path.
[[nodiscard]] bool valid_proctor_host(std::string_view host);

[[nodiscard]] std::string proctor_url(std::string_view host, std::uint16_t port,
                                      std::string_view path);

// The poll's decisions without the network: a round begins with `begin` and ends with `finish`.
// Owned by one poll task; writes the shared state and the state file.
class ExitLockPoll {
public:
    ExitLockPoll(std::shared_ptr<ExitLockState> state, std::string state_path);

    // Reads the state file at `now_ms`. Returns the proctor's trimmed address to ask. Returns
    // nothing when there is nobody to ask; the round is then already decided (no file or no
    // address: free; an address that is no valid host: as if the proctor did not answer).
    [[nodiscard]] std::optional<std::string> begin(std::uint64_t now_ms);
    // Ends the round begun last with the first usable answer (nothing: neither path answered).
    void finish(std::optional<bool> answer);

private:
    void decide_without_answer();
    void maybe_rewrite(bool answer);

    std::shared_ptr<ExitLockState> state_;
    std::string state_path_;
    ProctorStateFile file_;
    std::uint64_t now_ms_ = 0;
    std::optional<bool> last_written_;
    std::uint64_t last_write_ms_ = 0;
};

struct ExitLockPollSettings {
    std::uint16_t port = PROCTOR_PORT;
    std::chrono::milliseconds pause = POLL_PAUSE;
    std::string state_path; // empty: proctor_state.json in the machine-wide directory
    WallClockMs clock;      // empty: the system clock
};

// The poll task: every `pause`, one round against both paths in order. Started once per process
// on the runtime; runs until the runtime stops. Without a fetch function (no HTTP client could
// be built) a round only reads the state file: the lock is decided from the file alone.
class ExitLockPollTask {
public:
    ExitLockPollTask(std::shared_ptr<ExitLockState> state, ProctorFetch fetch,
                     ExitLockPollSettings settings = {});

    // One round, without the pause.
    asio::awaitable<void> run_round();
    // Rounds forever, `pause` apart.
    asio::awaitable<void> run();

private:
    asio::awaitable<std::optional<bool>> ask(std::string host);

    ProctorFetch fetch_;
    ExitLockPollSettings settings_;
    ExitLockPoll poll_;
};

// Convenience for the start-up: the whole task as one awaitable owning its state.
asio::awaitable<void> run_exit_lock_poll(std::shared_ptr<ExitLockState> state, ProctorFetch fetch,
                                         ExitLockPollSettings settings = {});

// ---- emergency password ----

// Whether `typed` (trimmed) is the emergency password: its SHA-256 matches the trimmed server
// hash or, whatever the server sent, the deployment's fallback hash; hex case is ignored. An
// empty hash matches nothing.
[[nodiscard]] bool verify_emergency_password(std::string_view typed, std::string_view server_hash);
// The same with an explicit fallback hash instead of the build setting.
[[nodiscard]] bool verify_emergency_password_with(std::string_view typed,
                                                  std::string_view server_hash,
                                                  std::string_view fallback_hash);

} // namespace tavrosel::lockdown
