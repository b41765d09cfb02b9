// crash_writer: drives the client's own draft and retry-queue writers for the crash-consistency
// scripts of tests/crash. The data directory is the client's: LOCALAPPDATA/TavroselExamZembra.
//
//   crash_writer type             a student typing: a CBT session autosaves its draft after every
//                                 change, until killed
//   crash_writer queue            failed submissions enqueued, resend runs and queue rewrites,
//                                 until killed
//   crash_writer check type|queue <N>
//                                 the file must be valid and hold step N (the last acknowledged)
//                                 or N+1 (the one in flight); prints "held <step>"
//   crash_writer full-disk        grows both files on a small file system until writes fail
//   crash_writer draft-temp-name  prints the file name of the draft's temporary file (the draft's
//                                 name ends in a hash of its key)
//
// type and queue continue from the state they find, print "ready <step>" and then the step of
// every state whose write has returned, one line each, flushed at once.
// Exit codes: 0 fine, 1 a fault (described on stderr), 2 usage.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "crash_states.h"
#include "full_disk.h"
#include "storage/data_paths.h"

namespace {

using namespace tavrosel;
namespace fs = std::filesystem;

int fault(const std::string& what) {
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    return 1;
}

void acknowledge(const char* prefix, std::uint64_t step) {
    std::printf("%s%llu\n", prefix, static_cast<unsigned long long>(step));
    std::fflush(stdout);
}

// The session restores the draft the way the client does when the exam opens again.
int run_type() {
    const crash::Held held = crash::read_draft_step();
    if (!held.fault.empty()) {
        return fault("at start: " + held.fault);
    }
    auto session = cbt::CbtSession::open(crash::typing_exam(), cbt::SteadyClock::now(),
                                         crash::TYPING_OPENED_UNIX);
    const auto expected = crash::expected_draft(held.step);
    if (held.step > 0 &&
        (session.answers() != expected.answers || session.doubts() != expected.doubts)) {
        return fault("the session did not restore the draft of step " + std::to_string(held.step));
    }
    acknowledge("ready ", held.step);
    for (std::uint64_t step = held.step + 1;; ++step) {
        crash::type_step(session, step);
        if (!session.save_draft_if_changed(cbt::SteadyClock::now(), step)) {
            return fault("draft write of step " + std::to_string(step) + " failed");
        }
        acknowledge("", step);
    }
}

struct ResendOutcome {
    size_t pending = 0;   // what start_flush found
    size_t remaining = 0; // what the run left
};

// One resend run of the client, on a runtime of its own: the first `delivered` items are accepted,
// the others fail with `error`. The run writes the queue back when it ends.
Result<ResendOutcome> resend(size_t delivered, const std::string& error) {
    auto calls = std::make_shared<size_t>(0);
    retry::RetryPoster poster = [calls, delivered,
                                 error](const retry::RetryPayload&) -> asio::awaitable<Status> {
        if ((*calls)++ < delivered) {
            co_return Status{};
        }
        co_return Error{error};
    };
    auto start = retry::start_flush(std::move(poster));
    if (!start.run) {
        return Error{"start_flush started no run"};
    }
    asio::io_context io;
    std::optional<retry::RetryFlushResult> result;
    asio::co_spawn(io, std::move(*start.run),
                   [&](const std::exception_ptr& e, retry::RetryFlushResult r) {
                       if (!e) {
                           result = std::move(r);
                       }
                   });
    io.run();
    if (!result) {
        return Error{"the run ended with an exception"};
    }
    return ResendOutcome{start.pending, result->remaining};
}

int run_queue() {
    const crash::Held held = crash::read_queue_step();
    if (!held.fault.empty()) {
        return fault("at start: " + held.fault);
    }
    auto model = crash::QueueModel::replay(held.step);
    acknowledge("ready ", held.step);
    for (std::uint64_t step = held.step + 1;; ++step) {
        const size_t before = model.items().size();
        const auto op = model.apply(step);
        const std::string at = " of step " + std::to_string(step);
        size_t length = model.items().size();
        switch (op.kind) {
        case crash::QueueModel::Kind::Enqueue: {
            const auto r = retry::enqueue_submission(op.item);
            if (!r) {
                return fault("enqueue" + at + ": " + r.message());
            }
            length = r.value();
            break;
        }
        case crash::QueueModel::Kind::ResendRun: {
            auto run = resend(op.delivered, op.error);
            if (!run) {
                return fault("resend run" + at + ": " + run.message());
            }
            if (run->pending != before) {
                return fault("resend run" + at + " found " + std::to_string(run->pending) +
                             " items, not " + std::to_string(before));
            }
            length = run->remaining;
            break;
        }
        case crash::QueueModel::Kind::SaveQueue:
            if (auto st = retry::save_queue(model.items()); !st) {
                return fault("save_queue" + at + ": " + st.message());
            }
            break;
        }
        if (length != model.items().size()) {
            return fault("the queue" + at + " has " + std::to_string(length) + " items, not " +
                         std::to_string(model.items().size()));
        }
        acknowledge("", step);
    }
}

int run_check(std::string_view mode, std::uint64_t acknowledged) {
    const bool draft = mode == "type";
    const crash::Held held = draft ? crash::read_draft_step() : crash::read_queue_step();
    const std::string name = draft ? "draft" : "queue";
    if (!held.fault.empty()) {
        return fault(name + ", acknowledged " + std::to_string(acknowledged) + ": " + held.fault);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(storage::data_dir(), ec)) {
        // The queue writer moves an unreadable queue aside; one showing up means it saw one.
        if (entry.path().filename().string().rfind("retry_queue.corrupt-", 0) == 0) {
            return fault("the queue was found unreadable and moved aside: " +
                         entry.path().filename().string());
        }
    }
    std::printf("held %llu\n", static_cast<unsigned long long>(held.step));
    if (held.step != acknowledged && held.step != acknowledged + 1) {
        return fault(name + " holds step " + std::to_string(held.step) + ", acknowledged " +
                     std::to_string(acknowledged));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    if (argc == 2 && mode == "type") {
        return run_type();
    }
    if (argc == 2 && mode == "queue") {
        return run_queue();
    }
    if (argc == 2 && mode == "full-disk") {
        return crash::run_full_disk();
    }
    if (argc == 2 && mode == "draft-temp-name") {
        const fs::path draft = storage::draft_path(crash::typing_draft_key());
        std::printf("%s\n", fs::path(draft).replace_extension("tmp").filename().string().c_str());
        return 0;
    }
    if (argc == 4 && mode == "check" &&
        (std::string_view(argv[2]) == "type" || std::string_view(argv[2]) == "queue")) {
        char* end = nullptr;
        const unsigned long long n = std::strtoull(argv[3], &end, 10);
        if (end != argv[3] && *end == '\0') {
            return run_check(argv[2], n);
        }
    }
    std::fprintf(stderr, "usage: crash_writer type | queue | full-disk | draft-temp-name | "
                         "check type|queue <N>\n");
    return 2;
}
