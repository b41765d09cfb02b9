#pragma once

// The school's lab agent (KorvaneAgent): whether it is installed and answering, the diagnostics
// row about it, and the start of its repair script.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "common/result.h"
#include "platform/platform.h"
#include "updater/http_exchange.h"

namespace tavrosel::support {

inline constexpr const char* AGENT_PROGRAM_PATH =
    R"(C:\Program Files\KorvaneAgent\KorvaneAgent.exe)";
inline constexpr std::uint16_t AGENT_PORT = 48889;
inline constexpr const char* AGENT_SCRIPT_LOCAL_NAME = "tavrosel_agent_cleaner.ps1";
inline constexpr const char* AGENT_REPAIR_BUTTON = "Pasang/Perbaiki Agent";

// The last status result; all false until the first one arrives.
struct AgentStatus {
    bool installed = false; // the program file exists, or the agent answered
    bool active = false;    // the status endpoint answered 2xx with a JSON body
    std::string version;    // "-" when the answer holds no text there; empty when not active
    std::string alias;

    bool operator==(const AgentStatus&) const = default;
};

// Time limits of the agent's own HTTP client, apart from the ApiClient.
struct AgentClientLimits {
    std::chrono::milliseconds connect_timeout{800};
    std::chrono::milliseconds total_timeout{1200};
};

struct LabAgentSettings {
    std::string program_path = AGENT_PROGRAM_PATH;
    std::uint16_t port = AGENT_PORT; // on 127.0.0.1, plain HTTP
    AgentClientLimits limits;
};

// Builds the agent's dedicated HTTP client with `limits`; an Error when it cannot be built.
using AgentClientFactory =
    std::function<Result<updater::HttpExchange>(const AgentClientLimits& limits)>;

// The status rule: `program_file_exists` and what the status request brought back.
[[nodiscard]] AgentStatus agent_status_from_reply(bool program_file_exists,
                                                  const Result<updater::ExchangeResponse>& reply);

struct AgentRow {
    std::string text;
    bool offers_repair = false; // AGENT_REPAIR_BUTTON after the text
};

struct RepairOutcome {
    bool started = false;
    std::string toast; // plain when started, an error toast otherwise
};

class LabAgent {
public:
    LabAgent(LabAgentSettings settings, AgentClientFactory make_client);

    // "http://127.0.0.1:{port}/status".
    [[nodiscard]] std::string status_url() const;

    // The status task's work; every failure counts as not active and nothing is reported. The
    // task keeps its own copy of the settings, so this object may go away meanwhile.
    [[nodiscard]] asio::awaitable<AgentStatus> query_status() const;

    // The diagnostics row for `status`.
    [[nodiscard]] AgentRow diagnostics_row(const AgentStatus& status) const;

private:
    LabAgentSettings settings_;
    AgentClientFactory make_client_;
};

// ---- repair ----

// `text` as a single-quoted PowerShell string: every quote that PowerShell reads as a single quote
// (', and the typographic ‘ ’ ‚ ‛) is doubled, so no character of `text` can end the string.
[[nodiscard]] std::string powershell_single_quoted(std::string_view text);

// The arguments for powershell.exe: no profile, non-interactive, AllSigned, and one command
// that downloads origin + "/agent_cleaner.ps1" (api::server_requests::AGENT_CLEANER_SCRIPT) over
// HTTPS into the temporary directory (20 s limit), deletes it unless its Authenticode signature
// is valid, and otherwise runs it with -ServerBaseUrl set to `origin` (trailing '/' removed).
[[nodiscard]] std::vector<std::string> repair_powershell_args(std::string_view origin);

// UI thread. Starts the repair in a detached, windowless PowerShell and returns at once; the
// result of the script is never read. A non-HTTPS origin fetches nothing. On a start, logs
// "AGENT" and returns the plain toast; otherwise the error toast.
[[nodiscard]] RepairOutcome repair_agent(platform::Platform& platform, std::string_view base_url);

} // namespace tavrosel::support
