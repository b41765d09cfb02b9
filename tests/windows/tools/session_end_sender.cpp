// session_end_sender <title> <query|end-false|end-true> [FILE...]: sends the window titled
// <title> the session-end message the system sends at a log-off, the way the system sends it,
// and prints "answer=N" (the window procedure's answer), then "present FILE" or "absent FILE"
// for each FILE as it is the moment the window procedure has returned: Windows may end the
// process right then, so whatever the exit steps must do is done by that moment or never.

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/windows/probe/session_probe.h"

int main(int argc, char** argv) {
    using namespace tavrosel::platform;
    using windows::SessionMessage;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: session_end_sender TITLE query|end-false|end-true [FILE...]\n");
        return 2;
    }
    const std::string kind = argv[2];
    SessionMessage message = SessionMessage::QueryEnd;
    if (kind == "end-false") {
        message = SessionMessage::EndFalse;
    } else if (kind == "end-true") {
        message = SessionMessage::EndTrue;
    } else if (kind != "query") {
        std::fprintf(stderr, "unknown message %s\n", kind.c_str());
        return 2;
    }
    const auto answer = windows::send_session_message(argv[1], message);
    if (!answer) {
        std::printf("no answer\n");
        return 1;
    }
    std::printf("answer=%lld\n", static_cast<long long>(*answer));
    for (int i = 3; i < argc; ++i) {
        std::error_code ec;
        const bool present = std::filesystem::exists(fs_path(argv[i]), ec);
        std::printf("%s %s\n", present ? "present" : "absent", argv[i]);
    }
    return 0;
}
