#include "full_disk.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "crash_states.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"

namespace tavrosel::crash {

namespace {

namespace fs = std::filesystem;
using retry::RetrySubmissionItem;

constexpr std::uint64_t PAGE = 4096; // the small file system allocates whole pages
constexpr int REFUSALS_WANTED = 3;   // per file, in the growth phase
constexpr int MAX_ROUNDS = 500;

enum class Outcome { Written, Refused };

class FullDisk {
public:
    FullDisk()
        : dir_(storage::data_dir()), draft_path_(storage::draft_path(typing_draft_key())),
          queue_path_(retry::retry_queue_path()),
          session_(cbt::CbtSession::open(typing_exam(), now_, TYPING_OPENED_UNIX)) {}

    [[nodiscard]] std::uint64_t capacity() const { return fs::space(dir_).capacity; }
    [[nodiscard]] int faults() const { return faults_; }

    // The isian answer becomes `length` code points and the session autosaves it.
    Outcome draft(std::uint64_t length) {
        session_.type_text(session_.payload().questions[0], typed_text(length));
        const std::uint64_t free_before = usable(draft_path_);
        // Each write comes after the wait a failed one imposes, so every call writes.
        now_ += storage::DRAFT_RETRY_INTERVAL;
        const bool ok = session_.save_draft_if_changed(now_, ++stamp_);
        storage::AutosaveDraft intended;
        intended.session_key = session_.draft_key();
        intended.updated_unix = stamp_;
        intended.answers = session_.answers();
        intended.doubts = session_.doubts();
        intended.deadline_unix = session_.deadline_unix();
        const std::string bytes = storage::draft_json(intended);
        settle("draft", draft_path_, ok, bytes, free_before, draft_ok_, draft_counts_);
        return ok ? Outcome::Written : Outcome::Refused;
    }

    // One more failed submission, a form with one field of `length` bytes, is enqueued.
    Outcome enqueue(std::uint64_t length) {
        retry::RetryPayload::GoogleForm form;
        form.action_url = "https://docs.google.com/forms/d/e/1FAIpQLS/formResponse";
        form.title = "Ujian penuh";
        form.fields.emplace_back("entry.1", std::string(length, 'q'));
        auto item = retry::make_gform_retry_item(std::move(form), 1700000000000 + ++stamp_);
        std::vector<RetrySubmissionItem> next = items_;
        next.push_back(item);
        const std::uint64_t free_before = usable(queue_path_);
        const auto r = retry::enqueue_submission(item);
        if (!r && r.message().rfind("tulis file temp gagal: ", 0) != 0) {
            report("queue: unexpected error text: " + r.message());
        }
        if (!r && first_queue_error_.empty()) {
            first_queue_error_ = r.message();
        }
        settle("queue", queue_path_, r.ok(), retry::queue_json(next), free_before, queue_ok_,
               queue_counts_);
        if (r) {
            items_ = std::move(next);
        }
        return r ? Outcome::Written : Outcome::Refused;
    }

    void expect(Outcome got, Outcome wanted, const std::string& what) {
        if (got != wanted) {
            report(what + (wanted == Outcome::Written ? " was refused" : " was written"));
        }
    }

    // The files as the client reads them when it starts again.
    void check_readers() {
        const auto draft = storage::load_draft(typing_draft_key());
        if (!draft || storage::draft_json(*draft) != draft_ok_) {
            report("load_draft does not give the last written draft");
        }
        const auto items = retry::load_queue();
        if (retry::queue_json(items) != queue_ok_) {
            report("load_queue does not give the last written queue");
        }
    }

    [[nodiscard]] int refusals_draft() const { return draft_counts_.refused; }
    [[nodiscard]] int refusals_queue() const { return queue_counts_.refused; }

    void summary() const {
        std::printf("full disk (%llu KiB): draft %d written, %d refused; queue %d written, %d "
                    "refused (%s)\n",
                    static_cast<unsigned long long>(capacity() / 1024), draft_counts_.written,
                    draft_counts_.refused, queue_counts_.written, queue_counts_.refused,
                    first_queue_error_.c_str());
    }

private:
    struct Counts {
        int written = 0;
        int refused = 0;
    };

    [[nodiscard]] std::uint64_t available() const { return fs::space(dir_).available; }
    // The space a write of `path` can use: what is free plus its own temporary file from an
    // earlier attempt, which the write truncates first.
    [[nodiscard]] std::uint64_t usable(const std::string& path) const {
        std::error_code ec;
        const auto left = fs::file_size(fs::path(path).replace_extension("tmp"), ec);
        return available() + (ec ? 0 : (left + PAGE - 1) / PAGE * PAGE);
    }

    void report(const std::string& what) {
        std::fprintf(stderr, "FAULT: %s\n", what.c_str());
        ++faults_;
    }

    // Checks one write: a success wrote exactly `bytes` (and could fit at all); a refusal left
    // the last written state, no temporary file and all the space that was free before.
    void settle(const char* name, const std::string& path, bool ok, const std::string& bytes,
                std::uint64_t free_before, std::string& last_ok, Counts& counts) {
        const std::string what = std::string(name) + " write of " + std::to_string(bytes.size()) +
                                 " bytes (" + std::to_string(free_before) + " free)";
        const auto on_disk = storage::read_file(path);
        const std::uint64_t pages = (bytes.size() + PAGE - 1) / PAGE * PAGE;
        if (ok) {
            ++counts.written;
            if (pages > free_before) {
                report(what + " reported success but cannot have fitted");
            }
            if (on_disk != bytes) {
                report(what + " reported success but the file holds something else");
            }
            last_ok = bytes;
            return;
        }
        ++counts.refused;
        if (last_ok.empty() ? on_disk.has_value() : on_disk != last_ok) {
            report(what + " failed and the file no longer holds the last written state");
        }
        const fs::path tmp = fs::path(path).replace_extension("tmp");
        std::error_code ec;
        if (fs::exists(tmp, ec)) {
            report(what + " failed and left " + tmp.filename().string() + " (" +
                   std::to_string(fs::file_size(tmp, ec)) + " bytes) behind");
        }
        if (const std::uint64_t now_free = available(); now_free < free_before) {
            report(what + " failed and kept " + std::to_string(free_before - now_free) +
                   " bytes of the disk");
        }
    }

    std::string dir_;
    std::string draft_path_;
    std::string queue_path_;
    cbt::Instant now_ = cbt::SteadyClock::now();
    cbt::CbtSession session_;
    std::vector<RetrySubmissionItem> items_;
    std::string draft_ok_; // bytes of the last write that reported success
    std::string queue_ok_;
    std::string first_queue_error_;
    std::uint64_t stamp_ = 0;
    Counts draft_counts_;
    Counts queue_counts_;
    int faults_ = 0;
};

} // namespace

int run_full_disk() {
    FullDisk disk;
    const std::uint64_t capacity = disk.capacity();
    if (capacity == 0 || capacity > std::uint64_t{4} * 1024 * 1024) {
        std::fprintf(stderr, "full-disk wants a small file system of its own, not %llu bytes\n",
                     static_cast<unsigned long long>(capacity));
        return 2;
    }

    // What fits is written.
    disk.expect(disk.draft(100), Outcome::Written, "a small draft");
    disk.expect(disk.enqueue(200), Outcome::Written, "a small queue");

    // A write far larger than the disk fails, and the space it used for its attempt is free again
    // for the other file: a failed draft autosave must not keep a failed submission out of the
    // queue, nor the other way round.
    disk.expect(disk.draft(capacity * 2), Outcome::Refused, "a draft larger than the disk");
    disk.expect(disk.enqueue(300), Outcome::Written, "a small enqueue after a failed draft write");
    disk.expect(disk.enqueue(capacity * 2), Outcome::Refused, "an item larger than the disk");
    disk.expect(disk.draft(150), Outcome::Written, "a small draft after a failed enqueue");

    // Both files grow until the disk is full, each write checked.
    std::uint64_t draft_length = 150;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        if (disk.refusals_draft() >= 1 + REFUSALS_WANTED &&
            disk.refusals_queue() >= 1 + REFUSALS_WANTED) {
            break;
        }
        draft_length += 1500;
        (void)disk.draft(draft_length);
        (void)disk.enqueue(1500);
    }
    if (disk.refusals_draft() < 1 + REFUSALS_WANTED ||
        disk.refusals_queue() < 1 + REFUSALS_WANTED) {
        std::fprintf(stderr, "FAULT: the disk never filled up\n");
        return 1;
    }
    disk.check_readers();
    disk.summary();
    return disk.faults() == 0 ? 0 : 1;
}

} // namespace tavrosel::crash
