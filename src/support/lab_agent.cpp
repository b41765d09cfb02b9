#include "support/lab_agent.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "api/server_requests.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "platform/files.h"
#include "storage/activity_log.h"

namespace tavrosel::support {

namespace {

// The value of `key` when `root` is an object holding a string there, else "-".
std::string text_or_dash(const json::Json& root, const char* key) {
    // The lookup by key is made only on an object. A number under the key, such as 2, also gives
    // "-", not "2".
    if (root.is_object()) {
        const auto it = root.find(key);
        if (it != root.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return "-";
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::fs_path(path), ec);
}

// The parameters are taken by value because a coroutine keeps them in its own frame; references
// could dangle while it is suspended in the request.
asio::awaitable<AgentStatus> query_agent_status(LabAgentSettings settings,
                                                AgentClientFactory make_client, std::string url) {
    const bool program = file_exists(settings.program_path);
    // This error stays in place when the factory is empty or fails. Its text is not shown, since
    // the status rule only looks at whether there is a reply.
    Result<updater::ExchangeResponse> reply = Error{"HTTP client agent tidak tersedia"};
    try {
        auto client = make_client ? make_client(settings.limits)
                                  : Result<updater::HttpExchange>(Error{"tidak ada HTTP client"});
        if (client) {
            updater::ExchangeRequest request;
            request.url = std::move(url);
            request.total_timeout = settings.limits.total_timeout;
            reply = co_await (*client)(std::move(request));
        }
    } catch (const std::exception& e) {
        reply = Error{e.what()};
    }
    co_return agent_status_from_reply(program, reply);
}

} // namespace

AgentStatus agent_status_from_reply(bool program_file_exists,
                                    const Result<updater::ExchangeResponse>& reply) {
    AgentStatus status;
    status.installed = program_file_exists;
    // The missing reply must be tested first, as the other conditions dereference it. A 200 with
    // the body "ok" passes here but is not JSON, so the parse below still leaves the agent
    // inactive.
    if (!reply || reply->body_error || reply->status < 200 || reply->status > 299) {
        return status;
    }
    const auto doc = json::parse(text::decode_utf8_lossy(reply->body));
    if (!doc) {
        return status;
    }
    status.active = true;
    // An answer outweighs a missing program file, so an agent running from another path also
    // counts as installed.
    status.installed = true;
    status.version = text_or_dash(doc->root(), "version");
    status.alias = text_or_dash(doc->root(), "alias");
    return status;
}

LabAgent::LabAgent(LabAgentSettings settings, AgentClientFactory make_client)
    : settings_(std::move(settings)), make_client_(std::move(make_client)) {}

std::string LabAgent::status_url() const {
    return "http://127.0.0.1:" + std::to_string(settings_.port) + "/status";
}

asio::awaitable<AgentStatus> LabAgent::query_status() const {
    // Not a coroutine itself: the settings are copied and the URL is built during this call, while
    // the object still exists, even if the awaitable is started later.
    return query_agent_status(settings_, make_client_, status_url());
}

AgentRow LabAgent::diagnostics_row(const AgentStatus& status) const {
    // Must come before the installed test, because an active agent is also marked installed.
    if (status.active) {
        return {"KorvaneAgent: Aktif v" + status.version + " (" + status.alias + ")", false};
    }
    if (status.installed) {
        return {"KorvaneAgent: Terpasang (tidak merespons di :" + std::to_string(settings_.port) +
                    ")",
                true};
    }
    return {"KorvaneAgent: Belum terpasang (opsional)", true};
}

std::string powershell_single_quoted(std::string_view text) {
    // U+2018..U+201B in UTF-8: E2 80 98..9B.
    std::string out = "'";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            out += "''";
            continue;
        }
        // The bound keeps a truncated sequence at the end from being read past. The casts matter
        // where char is signed, as 0xE2 would then compare as negative.
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
            static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
            const std::string_view quote = text.substr(i, 3);
            out += quote;
            out += quote;
            // Skips two bytes and the loop adds the third: E2 80 99 is written twice, as six
            // bytes, and reading goes on after it.
            i += 2;
            continue;
        }
        out += text[i];
    }
    out += "'";
    return out;
}

std::vector<std::string> repair_powershell_args(std::string_view origin) {
    const std::string script_url =
        std::string(origin) + std::string(api::server_requests::AGENT_CLEANER_SCRIPT);
    // Only single quotes in the command: the process command line stays free of double quotes.
    // The script runs only with a valid Authenticode signature; AllSigned then makes PowerShell
    // check it once more (and its publisher) when it is started.
    const std::string command =
        "$ErrorActionPreference='Stop'; $ProgressPreference='SilentlyContinue'; "
        "$p=[Net.SecurityProtocolType]::Tls12; "
        "try{$p=$p -bor [Net.SecurityProtocolType]::Tls13}catch{}; "
        "[Net.ServicePointManager]::SecurityProtocol=$p; "
        "$f=Join-Path ([IO.Path]::GetTempPath()) " +
        powershell_single_quoted(AGENT_SCRIPT_LOCAL_NAME) +
        "; "
        "Remove-Item -LiteralPath $f -Force -ErrorAction SilentlyContinue; "
        "Invoke-WebRequest -UseBasicParsing -Uri " +
        powershell_single_quoted(script_url) +
        " -OutFile $f -TimeoutSec 20 -MaximumRedirection 0; "
        "$s=Get-AuthenticodeSignature -LiteralPath $f; "
        "if($s.Status -ne 'Valid'){Remove-Item -LiteralPath $f -Force; exit 1}; "
        "& $f -ServerBaseUrl " +
        powershell_single_quoted(origin);
    return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "AllSigned", "-Command", command};
}

RepairOutcome repair_agent(platform::Platform& platform, std::string_view base_url) {
    while (!base_url.empty() && base_url.back() == '/') {
        base_url.remove_suffix(1);
    }
    if (!text::starts_with_ascii_ci(base_url, "https://")) {
        return {false, "Gagal menjalankan agent_cleaner.ps1: alamat server bukan HTTPS, skrip "
                       "perbaikan hanya diunduh melalui HTTPS."};
    }
    const Status started =
        platform.spawn_detached("powershell.exe", repair_powershell_args(base_url));
    if (!started) {
        return {false, "Gagal menjalankan agent_cleaner.ps1: " + started.error().message};
    }
    storage::log_activity("AGENT", "Menjalankan agent_cleaner.ps1 secara non-blocking.");
    return {true, "Korvane Agent cleaner dijalankan di latar belakang (non-blocking)."};
}

} // namespace tavrosel::support
