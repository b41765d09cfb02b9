// The client's own files, read back by the real readers from a private data directory. The first
// byte picks the file, the rest is its content. A file that is not a valid record counts as its
// default; whatever was read is written out and read again unchanged, and the tolerant answer
// readers of the CBT session accept every answer a draft or the queue may hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "api/cbt_records.h"
#include "cbt/cbt_session.h"
#include "fuzz_data_dir.h"
#include "lockdown/exit_lock.h"
#include "retry/retry_queue.h"
#include "storage/activity_log.h"
#include "storage/app_config.h"
#include "storage/autosave_draft.h"
#include "storage/data_paths.h"

namespace {

using namespace tavrosel;

// The file is written and loaded under this one key, so load_draft looks at the path that put has
// just filled.
constexpr const char* DRAFT_KEY = "cbt_ABC123_0012345678";
// A fixed time instead of the system clock, so a saved input replays with the same timestamps. It
// is in seconds; proctor_file multiplies it by 1000 for calls that take milliseconds.
constexpr std::uint64_t NOW_SECS = 1'700'000'000;

// Replaces the whole file, so no bytes of the previous input remain behind a shorter one. Binary
// mode keeps line endings as the fuzzer made them.
void put(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Aborting makes the fuzzer record the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void read_answers(const std::map<std::string, json::Json>& answers) {
    static const char* const TYPES[] = {"pg", "mcma", "kategori", "menjodohkan", "isian", "esai"};
    for (const auto& [key, value] : answers) {
        (void)cbt::stored_text(&value);
        (void)cbt::stored_keys(&value);
        (void)cbt::stored_member(&value, "1");
        (void)cbt::toggled_choice(&value, "A");
        (void)cbt::with_member(&value, "1", "T");
        // Each value is tried with each type, because nothing ties the shape of a stored value to
        // the question type it is read for.
        for (const char* type : TYPES) {
            (void)cbt::is_answered(type, &value);
        }
    }
    (void)api::cbt_answers_json(answers);
}

void config_file(std::string_view bytes) {
    const std::string path = (std::filesystem::path(storage::data_dir()) / "config.json").string();
    put(path, bytes);
    const auto cfg = storage::load_config(std::nullopt);
    // A NaN fails this check too, since both comparisons with it are false.
    require(cfg.zoom_scale >= storage::ZOOM_MIN && cfg.zoom_scale <= storage::ZOOM_MAX);
    put(path, storage::config_json(cfg));
    const auto again = storage::load_config(std::nullopt);
    require(again.base_url == cfg.base_url && again.zoom_scale == cfg.zoom_scale);
}

void activity_file(std::string_view bytes) {
    put(storage::activity_log_path(), bytes);
    (void)storage::activity_report_text_at(NOW_SECS);
    // Appended after the raw bytes have been read once, so the new entry has to show up in the
    // report whatever the file held before.
    storage::log_activity_at(NOW_SECS, "FUZZ", "entri baru");
    require(storage::activity_report_text_at(NOW_SECS).find("entri baru") != std::string::npos);
}

void draft_file(std::string_view bytes) {
    put(storage::draft_path(DRAFT_KEY), bytes);
    const auto draft = storage::load_draft(DRAFT_KEY);
    if (!draft) {
        return;
    }
    read_answers(draft->answers);
    const std::string written = storage::draft_json(*draft);
    put(storage::draft_path(DRAFT_KEY), written);
    const auto again = storage::load_draft(DRAFT_KEY);
    // Compares the two serialized texts, not the fuzz input, which may be laid out differently and
    // still load.
    require(again && storage::draft_json(*again) == written);
}

void queue_file(std::string_view bytes) {
    put(retry::retry_queue_path(), bytes);
    const auto items = retry::load_queue();
    for (const auto& item : items) {
        // Only this payload kind carries answers; the others just take part in the round trip
        // below.
        if (const auto* cbt = std::get_if<retry::RetryPayload::Cbt>(&item.payload.value)) {
            read_answers(cbt->answers);
        }
    }
    const std::string written = retry::queue_json(items);
    put(retry::retry_queue_path(), written);
    require(retry::queue_json(retry::load_queue()) == written);
}

void proctor_file(std::string_view bytes) {
    const std::string path = lockdown::proctor_state_path();
    put(path, bytes);
    auto state = std::make_shared<lockdown::ExitLockState>();
    (void)lockdown::note_state_file(*state, path);
    (void)lockdown::exit_lock_active(*state, NOW_SECS * 1000);
    lockdown::ExitLockPoll poll(state, path);
    // finish is called only after begin has returned true.
    if (poll.begin(NOW_SECS * 1000)) {
        poll.finish(true);
    }
}

} // namespace

// libFuzzer calls this once before the first input, so the environment variables are set before a
// reader asks for its path.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzzing::fuzz_data_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is nothing to pick by, and size - 1 would wrap round to a huge
    // length.
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // For example, a first byte of 7 gives 7 % 5 = 2, the draft file; a remainder of 4 falls to
    // default.
    switch (data[0] % 5) {
    case 0:
        config_file(bytes);
        break;
    case 1:
        activity_file(bytes);
        break;
    case 2:
        draft_file(bytes);
        break;
    case 3:
        queue_file(bytes);
        break;
    default:
        proctor_file(bytes);
        break;
    }
    return 0;
}
