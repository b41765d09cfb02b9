// monitor_probe: prints the monitor count the Win32 platform reads and what the entry
// submission's monitor gate decides with it ("monitors=2 proceed=0 title=...").

#include <cstdio>

#include "lockdown/focus_guard.h"
#include "platform/platform.h"

int main() {
    using namespace tavrosel;
    auto platform = platform::make_system_platform();
    const lockdown::MonitorGate gate = lockdown::monitor_gate(*platform, false);
    std::printf("monitors=%d proceed=%d\n", platform->monitor_count(), gate.proceed ? 1 : 0);
    if (gate.popup) {
        std::printf("title=%s\nmessage=%s\n", gate.popup->title.c_str(),
                    gate.popup->message.c_str());
    }
    return 0;
}
