// The update endpoints of the demo school: the check (no update unless one is offered with
// --offer-update or POST /demo/update?offer=1) and the download of the offered installer: a small
// stand-in, or a real installer given with --installer.

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "demo_server.h"
#include "platform/sha256.h"

namespace tavrosel::demo {

namespace {

using nlohmann::ordered_json;

constexpr const char* APP_KEY = "windows_zembra";
constexpr const char* CURRENT_VERSION_NAME = "1.0.1";
constexpr unsigned CURRENT_VERSION_CODE = 101;
constexpr const char* INSTALLER_PATH = "/downloads/Tavrosel_Exam_Windows_Zembra_Setup_v102.exe";
// Above the client's minimum of 65 536 bytes.
constexpr std::size_t INSTALLER_BYTES = std::size_t{80} * 1024;
// A slow download sends this much per step.
constexpr std::size_t SLOW_CHUNK_BYTES = std::size_t{4} * 1024;
constexpr auto SLOW_CHUNK_PAUSE = std::chrono::milliseconds(100);

// The stand-in installer: the "MZ" of a Windows executable, then bytes that only fill it up. It is
// not a program; the client verifies it and hands it to cmd.exe, which exists only on Windows.
const std::string& stand_in_installer() {
    static const std::string BYTES = [] {
        std::string b = "MZ";
        const std::string note = "Tavrosel Exam demo installer v1.0.2 - bukan program sungguhan.\n";
        while (b.size() < INSTALLER_BYTES) {
            b += note;
        }
        b.resize(INSTALLER_BYTES);
        return b;
    }();
    return BYTES;
}

ordered_json no_update_answer(unsigned code) {
    return ordered_json{{"success", true},
                        {"app", APP_KEY},
                        {"latest_version_code", code},
                        {"latest_version_name", CURRENT_VERSION_NAME},
                        {"has_update", false},
                        {"download_url", ""},
                        {"fallback_zip_url", nullptr},
                        {"file_size", ""},
                        {"file_bytes", 0},
                        {"sha256", nullptr},
                        {"release_notes", "Tidak ada pembaruan."},
                        {"released_at", ""}};
}

const std::string& installer_bytes(const DemoState& state) {
    return state.installer ? *state.installer : stand_in_installer();
}

// "80 KB", "4,6 MB".
std::string size_text(std::size_t bytes) {
    if (bytes < std::size_t{1024} * 1024) {
        return std::to_string((bytes + 512) / 1024) + " KB";
    }
    const std::size_t tenths = (bytes * 10 + 524'288) / 1'048'576;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " MB";
}

struct Offer {
    std::string version_name;
    unsigned version_code = 0;
    bool wrong_sha256 = false;
};

ordered_json offered_update_answer(const std::string& origin, const std::string& bytes,
                                   const Offer& offer) {
    std::string sha = platform::sha256_hex(bytes);
    if (offer.wrong_sha256) {
        sha = std::string(64, '0'); // the digest of no file anyone will send
    }
    return ordered_json{{"success", true},
                        {"app", APP_KEY},
                        {"latest_version_code", offer.version_code},
                        {"latest_version_name", offer.version_name},
                        {"has_update", true},
                        {"download_url", origin + INSTALLER_PATH},
                        {"fallback_zip_url", nullptr},
                        {"file_size", size_text(bytes.size())},
                        {"file_bytes", bytes.size()},
                        {"sha256", sha},
                        {"release_notes", "Versi demo untuk mencoba pembaruan."},
                        {"released_at", "2026-01-05"}};
}

bool flag_param(const httplib::Request& req, const char* name, bool current) {
    if (!req.has_param(name)) {
        return current;
    }
    return req.get_param_value(name) == "1";
}

} // namespace

void register_update_routes(httplib::Server& server, DemoState& state) {
    server.Get("/api/check-update", [&state](const httplib::Request& req, httplib::Response& res) {
        bool offer = false;
        Offer offered;
        {
            std::lock_guard lock(state.mutex);
            offer = state.offer_update;
            offered = {state.offered_version_name, state.offered_version_code, state.wrong_sha256};
        }
        if (offer) {
            send_json(res, offered_update_answer(state.origin, installer_bytes(state), offered));
            return;
        }
        unsigned code = CURRENT_VERSION_CODE;
        const std::string asked = req.get_param_value("version_code");
        if (!asked.empty() && asked.size() < 10 &&
            asked.find_first_not_of("0123456789") == std::string::npos) {
            code = static_cast<unsigned>(std::stoul(asked));
        }
        send_json(res, no_update_answer(code));
    });

    server.Get(INSTALLER_PATH, [&state](const httplib::Request&, httplib::Response& res) {
        const std::string& bytes = installer_bytes(state);
        // With a known length httplib sends Content-Length, so the client can show a percentage.
        // The pace is looked up for every piece, so a slow download can be sped up midway.
        res.set_content_provider(
            bytes.size(), "application/vnd.microsoft.portable-executable",
            [&state, &bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                bool slow = false;
                {
                    std::lock_guard lock(state.mutex);
                    slow = state.slow_download;
                }
                const std::size_t n = slow ? std::min(length, SLOW_CHUNK_BYTES) : length;
                if (slow) {
                    std::this_thread::sleep_for(SLOW_CHUNK_PAUSE);
                }
                return sink.write(bytes.data() + offset, n);
            });
    });

    // POST /demo/update?offer=1&slow=1&wrong_sha256=1: switches the offered update, the slow
    // download and a wrong digest in the offer.
    server.Post("/demo/update", [&state](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(state.mutex);
        state.offer_update = flag_param(req, "offer", state.offer_update);
        state.slow_download = flag_param(req, "slow", state.slow_download);
        state.wrong_sha256 = flag_param(req, "wrong_sha256", state.wrong_sha256);
        send_json(res, ordered_json{{"offer_update", state.offer_update},
                                    {"slow_download", state.slow_download},
                                    {"wrong_sha256", state.wrong_sha256}});
    });
}

} // namespace tavrosel::demo
