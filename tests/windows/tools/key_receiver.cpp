// key_receiver <log-file> <stop-file>: "another program" for the wine hook test, whose window
// logs every keyboard message it receives (platform/windows/probe/key_receiver.h).

#include "platform/windows/probe/key_receiver.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: key_receiver <log-file> <stop-file>\n");
        return 2;
    }
    return tavrosel::platform::windows::run_key_receiver("Tavrosel Key Receiver", argv[1], argv[2]);
}
