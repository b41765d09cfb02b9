// Fault modes: the demo server can play a bad network or a broken server on chosen paths, so that
// the client's messages, time limits and retry queue can be seen by hand and tested.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "demo_server.h"

namespace tavrosel::demo {

namespace {

using nlohmann::ordered_json;

// What a school network's Wi-Fi login portal answers in place of the server.
constexpr const char* PORTAL_PAGE =
    "<!DOCTYPE html><html><head><title>Login Hotspot Sekolah</title></head><body>"
    "<h1>Login Hotspot Sekolah</h1><form method=\"post\" action=\"/login\">"
    "<input name=\"username\"><input name=\"password\" type=\"password\">"
    "<button>Masuk</button></form></body></html>";

// The first rule whose prefix begins `path`; the caller holds the state's mutex.
const FaultRule* first_rule_for(const DemoState& state, const std::string& path) {
    for (const FaultRule& rule : state.faults) {
        if (path.compare(0, rule.path_prefix.size(), rule.path_prefix) == 0) {
            return &rule;
        }
    }
    return nullptr;
}

std::optional<FaultRule> matching_rule(DemoState& state, const std::string& path) {
    if (path.rfind("/demo/", 0) == 0) {
        return std::nullopt; // the inspection and switch routes stay reachable
    }
    std::lock_guard lock(state.mutex);
    const FaultRule* rule = first_rule_for(state, path);
    return rule != nullptr ? std::optional<FaultRule>(*rule) : std::nullopt;
}

// Waits up to `limit` (forever when nothing), or until the faults are released or no longer hold
// this path. True when the full time passed.
bool hold(DemoState& state, const std::string& path, Fault fault,
          std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(state.mutex);
    const auto still_held = [&] {
        const FaultRule* rule = first_rule_for(state, path);
        return !state.releasing && rule != nullptr && rule->fault == fault;
    };
    if (!limit) {
        state.faults_changed.wait(lock, [&] { return !still_held(); });
        return false;
    }
    return !state.faults_changed.wait_for(lock, *limit, [&] { return !still_held(); });
}

// The real answer's body, handed over by `provider` instead of in one piece.
void replace_body(httplib::Response& res, httplib::ContentProvider provider) {
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    const size_t length = res.body.size();
    res.body.clear();
    res.set_content_provider(length, type.empty() ? "text/plain" : type, std::move(provider));
}

} // namespace

bool parse_fault(const std::string& name, Fault& out) {
    static const std::pair<const char*, Fault> NAMES[] = {
        {"hang", Fault::Hang},
        {"delay-headers", Fault::DelayHeaders},
        {"trickle-body", Fault::TrickleBody},
        {"close-mid-body", Fault::CloseMidBody},
        {"http-500", Fault::Http500},
        {"html", Fault::HtmlPage},
    };
    for (const auto& [text, fault] : NAMES) {
        if (name == text) {
            out = fault;
            return true;
        }
    }
    return false;
}

void add_fault(DemoState& state, FaultRule rule) {
    {
        std::lock_guard lock(state.mutex);
        state.faults.insert(state.faults.begin(), std::move(rule));
    }
    state.faults_changed.notify_all();
}

void clear_faults(DemoState& state) {
    {
        std::lock_guard lock(state.mutex);
        state.faults.clear();
    }
    state.faults_changed.notify_all();
}

void release_faults(DemoState& state) {
    {
        std::lock_guard lock(state.mutex);
        state.faults.clear();
        state.releasing = true;
    }
    state.faults_changed.notify_all();
}

void register_fault_routes(httplib::Server& server, DemoState& state) {
    server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        const auto rule = matching_rule(state, req.path);
        if (!rule) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        switch (rule->fault) {
        case Fault::Hang:
            hold(state, req.path, Fault::Hang, std::nullopt);
            // Released: the connection is closed without an answer.
            res.status = 503;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        case Fault::DelayHeaders:
            hold(state, req.path, Fault::DelayHeaders, rule->delay);
            return httplib::Server::HandlerResponse::Unhandled;
        case Fault::Http500:
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        case Fault::HtmlPage:
            res.status = 200;
            res.set_content(PORTAL_PAGE, "text/html; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        case Fault::TrickleBody:
        case Fault::CloseMidBody:
            return httplib::Server::HandlerResponse::Unhandled; // the body is replaced afterwards
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.set_post_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        const auto rule = matching_rule(state, req.path);
        if (!rule || (rule->fault != Fault::TrickleBody && rule->fault != Fault::CloseMidBody)) {
            return;
        }
        if (res.body.empty() && res.content_provider_ && !res.is_chunked_content_provider_) {
            // A streamed answer (the installer) is gathered first, then handed out like a body.
            std::string whole;
            httplib::DataSink gather;
            gather.write = [&whole](const char* data, size_t length) {
                whole.append(data, length);
                return true;
            };
            gather.is_writable = [] { return true; };
            gather.done = [] {};
            while (whole.size() < res.content_length_) {
                const size_t before = whole.size();
                if (!res.content_provider_(before, res.content_length_ - before, gather) ||
                    whole.size() == before) {
                    break;
                }
            }
            res.content_provider_ = nullptr;
            res.content_length_ = 0;
            res.body = std::move(whole);
        }
        if (res.body.empty()) {
            return;
        }
        auto body = std::make_shared<std::string>(res.body);
        if (rule->fault == Fault::TrickleBody) {
            const std::string path = req.path;
            const auto delay = rule->delay;
            replace_body(
                res, [&state, body, path, delay](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset > 0 && !hold(state, path, Fault::TrickleBody, delay)) {
                        // Released: the rest at once.
                        return sink.write(body->data() + offset, body->size() - offset);
                    }
                    return sink.write(body->data() + offset, 1);
                });
        } else if (rule->fault == Fault::CloseMidBody) {
            replace_body(res, [body](size_t offset, size_t, httplib::DataSink& sink) {
                const size_t half = body->size() / 2;
                if (offset >= half || half == 0) {
                    return false; // httplib closes the connection
                }
                return sink.write(body->data() + offset, half - offset);
            });
        }
    });

    // Switches a fault on while the server runs: kind (see parse_fault; none lifts every fault),
    // path (a prefix, "" for all) and delay_ms.
    server.Post("/demo/fault", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::string kind = req.get_param_value("kind");
        if (kind.empty()) {
            clear_faults(state);
            send_json(res, {{"success", true}, {"faults", 0}});
            return;
        }
        FaultRule rule;
        if (!parse_fault(kind, rule.fault)) {
            send_json(res, {{"success", false}, {"message", "Jenis gangguan tidak dikenal."}}, 400);
            return;
        }
        rule.path_prefix = req.get_param_value("path");
        if (req.has_param("delay_ms")) {
            try {
                rule.delay = std::chrono::milliseconds(std::stoul(req.get_param_value("delay_ms")));
            } catch (const std::exception&) {
                send_json(res, {{"success", false}, {"message", "delay_ms tidak valid."}}, 400);
                return;
            }
        }
        add_fault(state, rule);
        size_t count = 0;
        {
            std::lock_guard lock(state.mutex);
            count = state.faults.size();
        }
        send_json(res, {{"success", true}, {"faults", count}});
    });
}

} // namespace tavrosel::demo
