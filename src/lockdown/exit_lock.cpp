#include "lockdown/exit_lock.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "common/strict_json.h"
#include "common/text.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"
#include "storage/wall_clock.h"

namespace tavrosel::lockdown {

namespace {

std::string machine_file(const char* name) {
    return platform::utf8_string(platform::fs_path(storage::machine_dir()) / name);
}

bool digest_matches(std::string_view digest_hex, std::string_view hash) {
    const std::string wanted = text::ascii_lower(text::trim(hash));
    if (wanted.empty() || wanted.size() != digest_hex.size()) {
        return false;
    }
    return platform::constant_time_equal(wanted, digest_hex);
}

} // namespace

// ---- files ----

std::string proctor_state_path() { return machine_file("proctor_state.json"); }
std::string active_session_path() { return machine_file("active_session.json"); }
std::string proctor_override_path() { return machine_file("proctor_override.json"); }

std::optional<ProctorStateFile> parse_proctor_state(std::string_view bytes) {
    auto doc = json::parse(bytes);
    if (!doc) {
        return std::nullopt;
    }
    json::ObjectReader rd(*doc, doc->root());
    ProctorStateFile file;
    rd.text("proctor_ip", file.proctor_ip);
    rd.boolean("exit_lock", file.exit_lock);
    rd.integer("updated_at", file.updated_at);
    if (!rd.finish()) {
        return std::nullopt;
    }
    // An address of blanks only becomes empty, which begin treats as nobody to ask.
    file.proctor_ip = text::trim(file.proctor_ip);
    return file;
}

std::optional<ProctorStateFile> read_proctor_state(const std::string& path) {
    const auto bytes = storage::read_file(path);
    if (!bytes) {
        return std::nullopt;
    }
    return parse_proctor_state(*bytes);
}

std::string proctor_state_json(const ProctorStateFile& file) {
    json::Json j = json::Json::object();
    j["proctor_ip"] = file.proctor_ip;
    j["exit_lock"] = file.exit_lock;
    j["updated_at"] = file.updated_at;
    return json::dump_compact(j);
}

std::string active_session_json(std::string_view code, std::uint64_t updated_at_ms) {
    json::Json j = json::Json::object();
    j["code"] = std::string(code);
    j["engine"] = ACTIVE_SESSION_ENGINE;
    j["updated_at"] = updated_at_ms;
    return json::dump_compact(j);
}

std::string override_json(std::string_view reason, std::uint64_t override_until_ms) {
    json::Json j = json::Json::object();
    j["override_until_ms"] = override_until_ms;
    j["reason"] = std::string(reason);
    return json::dump_compact(j);
}

Status write_active_session(std::string_view code, std::uint64_t now_ms) {
    return storage::write_atomic(active_session_path(), active_session_json(code, now_ms),
                                 storage::FileScope::Machine);
}

void remove_active_session() { storage::remove_file(active_session_path()); }

void write_override_until(std::string_view reason, std::uint64_t override_until_ms) {
    remove_active_session();
    (void)storage::write_atomic(proctor_override_path(), override_json(reason, override_until_ms),
                                storage::FileScope::Machine);
}

void write_override(std::string_view reason, std::uint64_t now_ms) {
    write_override_until(reason, now_ms + OVERRIDE_DURATION_MS);
}

// ---- lock state ----

bool is_fresh(std::uint64_t stamp_ms, std::uint64_t now_ms) {
    if (stamp_ms == 0) {
        return false;
    }
    // Unsigned subtraction would wrap for a stamp ahead of the clock: stamp 5000 at now 3000 gives
    // age 0 instead of a huge number. With the limit at 90001, an age of 90000 is still fresh and
    // 90001 is not.
    const std::uint64_t age = now_ms > stamp_ms ? now_ms - stamp_ms : 0;
    return age < FRESH_LIMIT_MS;
}

std::optional<ProctorStateFile> note_state_file(ExitLockState& state, const std::string& path) {
    auto file = read_proctor_state(path);
    state.file_locked.store(file && file->exit_lock);
    state.file_updated_at.store(file ? file->updated_at : 0);
    return file;
}

bool exit_lock_active(const ExitLockState& state, std::uint64_t now_ms) {
    if (is_fresh(state.last_answer_ms.load(), now_ms)) {
        return state.locked.load();
    }
    return state.file_locked.load() && is_fresh(state.file_updated_at.load(), now_ms);
}

// ---- poll decisions ----

std::optional<bool> parse_proctor_answer(const ProctorReply& reply) {
    if (reply.status < 200 || reply.status > 299) {
        return std::nullopt;
    }
    auto doc = json::parse(reply.body);
    if (!doc || !doc->root().is_object()) {
        return std::nullopt;
    }
    const auto it = doc->root().find("exit_lock");
    if (it == doc->root().end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

bool valid_proctor_host(std::string_view host) {
    // 253 is the longest a DNS name may be in text form. The character set leaves out ':', '/' and
    // '@', so `lab-pc` passes and `lab-pc:81` does not.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
}

std::string proctor_url(std::string_view host, std::uint16_t port, std::string_view path) {
    return "http://" + std::string(host) + ":" + std::to_string(port) + std::string(path);
}

ExitLockPoll::ExitLockPoll(std::shared_ptr<ExitLockState> state, std::string state_path)
    : state_(std::move(state)), state_path_(std::move(state_path)) {}

std::optional<std::string> ExitLockPoll::begin(std::uint64_t now_ms) {
    now_ms_ = now_ms;
    const auto file = note_state_file(*state_, state_path_);
    if (!file || file->proctor_ip.empty()) {
        file_ = {};
        state_->reachable.store(false);
        state_->locked.store(false);
        return std::nullopt;
    }
    file_ = *file;
    if (!valid_proctor_host(file_.proctor_ip)) {
        // Nobody can be asked at such an address; a lock remembered from the proctor still holds.
        decide_without_answer();
        return std::nullopt;
    }
    return file_.proctor_ip;
}

void ExitLockPoll::finish(std::optional<bool> answer) {
    if (!answer) {
        decide_without_answer();
        return;
    }
    state_->reachable.store(true);
    state_->locked.store(*answer);
    // Stored after `locked`, so a reader that sees this fresh time does not pair it with the flag
    // from before the answer, as it could in the other order.
    state_->last_answer_ms.store(now_ms_);
    maybe_rewrite(*answer);
}

void ExitLockPoll::decide_without_answer() {
    state_->reachable.store(false);
    // Either time can keep the lock alive, since the file's stamp may lag behind the last answer
    // between rewrites. With updated_at 100000 and an answer at 120000, a locked file still holds
    // at 200000 (age 80000) and is let go at 210001 (age 90001).
    const std::uint64_t latest = std::max(file_.updated_at, state_->last_answer_ms.load());
    state_->locked.store(file_.exit_lock && is_fresh(latest, now_ms_));
}

void ExitLockPoll::maybe_rewrite(bool answer) {
    const bool changed = !last_written_ || *last_written_ != answer;
    // A clock set back since the last write also rewrites, or the stamp would lag until the clock
    // caught up again.
    const bool due = now_ms_ < last_write_ms_ || now_ms_ - last_write_ms_ >= STATE_REWRITE_AFTER_MS;
    if (!changed && !due) {
        return;
    }
    // The lab component may have named another proctor, or withdrawn the file, while the proctor
    // was being asked; writing back what was read at the start of the round would undo that.
    const auto current = read_proctor_state(state_path_);
    if (!current || current->proctor_ip != file_.proctor_ip) {
        return;
    }
    const ProctorStateFile updated{file_.proctor_ip, answer, now_ms_};
    if (storage::write_atomic(state_path_, proctor_state_json(updated),
                              storage::FileScope::Machine)) {
        // Only a write that reached the disk counts; a failed one is retried at the next answer.
        last_written_ = answer;
        last_write_ms_ = now_ms_;
        state_->file_locked.store(answer);
        state_->file_updated_at.store(now_ms_);
    }
}

// ---- poll task ----

ExitLockPollTask::ExitLockPollTask(std::shared_ptr<ExitLockState> state, ProctorFetch fetch,
                                   ExitLockPollSettings settings)
    : fetch_(std::move(fetch)), settings_(std::move(settings)),
      poll_(std::move(state),
            settings_.state_path.empty() ? proctor_state_path() : settings_.state_path) {
    // An empty std::function would throw when called, so run_round needs this default. poll_ was
    // already built from settings_.state_path, which relies on settings_ being declared before it
    // in the class.
    if (!settings_.clock) {
        settings_.clock = [] { return storage::now_unix_ms(); };
    }
}

// Tries the paths in order, and the first usable answer ends the search; a transport error, a bad
// status or an unusable body only moves on to the next one. `host` is taken by value so that it
// outlives the suspensions.
asio::awaitable<std::optional<bool>> ExitLockPollTask::ask(std::string host) {
    for (const char* path : PROCTOR_PATHS) {
        try {
            auto reply = co_await fetch_(proctor_url(host, settings_.port, path));
            if (reply.ok()) {
                if (auto answer = parse_proctor_answer(reply.value())) {
                    co_return answer;
                }
            }
        } catch (const std::exception&) {
            // A fetch that throws is a transport failure like any other: try the next path.
        }
    }
    co_return std::nullopt;
}

asio::awaitable<void> ExitLockPollTask::run_round() {
    const auto host = poll_.begin(settings_.clock());
    if (!host) {
        co_return;
    }
    if (!fetch_) {
        poll_.finish(std::nullopt); // nobody can be asked: as if the proctor did not answer
        co_return;
    }
    const auto answer = co_await ask(*host);
    poll_.finish(answer);
}

asio::awaitable<void> ExitLockPollTask::run() {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        try {
            co_await run_round();
        } catch (const std::exception&) {
            // Nothing may escape the task; the next round starts from the files again.
        }
        timer.expires_after(settings_.pause);
        std::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            co_return; // the runtime is shutting down
        }
    }
}

asio::awaitable<void> run_exit_lock_poll(std::shared_ptr<ExitLockState> state, ProctorFetch fetch,
                                         ExitLockPollSettings settings) {
    // The task lives in this coroutine's frame because run keeps using its members across
    // suspensions and must not outlast it.
    ExitLockPollTask task(std::move(state), std::move(fetch), std::move(settings));
    co_await task.run();
}

// ---- emergency password ----

bool verify_emergency_password_with(std::string_view typed, std::string_view server_hash,
                                    std::string_view fallback_hash) {
    const std::string digest = platform::sha256_hex(text::trim(typed));
    if (digest.empty()) {
        return false;
    }
    return digest_matches(digest, server_hash) || digest_matches(digest, fallback_hash);
}

bool verify_emergency_password(std::string_view typed, std::string_view server_hash) {
    return verify_emergency_password_with(typed, server_hash, storage::FALLBACK_EXIT_PASSWORD_HASH);
}

} // namespace tavrosel::lockdown
