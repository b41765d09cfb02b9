#include <fstream>
#include <future>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "api/http_client.h"
#include "commands.h"
#include "common/runtime.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "gform/google_form_parser.h"
#include "gform/google_form_task.h"
#include "platform/files.h"

namespace tavrosel::tool {
namespace {

json::Json model_json(const gform::GoogleFormModel& m) {
    json::Json j = json::Json::object();
    j["form_url"] = text::decode_utf8_lossy(m.form_url);
    j["action_url"] = text::decode_utf8_lossy(m.action_url);
    j["title"] = text::decode_utf8_lossy(m.title);
    j["description"] = text::decode_utf8_lossy(m.description);
    // An absent fbzx becomes null, which keeps it apart from one that is present but empty.
    j["fbzx"] = m.fbzx ? json::Json(text::decode_utf8_lossy(*m.fbzx)) : json::Json(nullptr);
    json::Json sections = json::Json::array();
    for (const auto& s : m.sections) {
        json::Json o = json::Json::object();
        o["title"] = text::decode_utf8_lossy(s.title);
        o["description"] = text::decode_utf8_lossy(s.description);
        o["number"] = s.number;
        sections.push_back(std::move(o));
    }
    j["sections"] = std::move(sections);
    json::Json items = json::Json::array();
    for (const auto& i : m.items) {
        json::Json o = json::Json::object();
        o["entry_name"] = text::decode_utf8_lossy(i.entry_name);
        o["title"] = text::decode_utf8_lossy(i.title);
        o["description"] = text::decode_utf8_lossy(i.description);
        o["grid_heading"] = text::decode_utf8_lossy(i.grid_heading);
        json::Json options = json::Json::array();
        for (const auto& opt : i.options) {
            options.push_back(text::decode_utf8_lossy(opt));
        }
        o["options"] = std::move(options);
        // The label key exists only for Unsupported items, so a reader of the JSON has to check
        // kind first.
        if (const auto* u = std::get_if<gform::Unsupported>(&i.kind)) {
            o["kind"] = "Unsupported";
            o["label"] = text::decode_utf8_lossy(u->label);
        } else {
            o["kind"] = gform::kind_name(i.kind);
        }
        o["section"] = i.section;
        o["required"] = i.required;
        items.push_back(std::move(o));
    }
    j["items"] = std::move(items);
    json::Json warnings = json::Json::array();
    for (const auto& w : m.warnings) {
        warnings.push_back(text::decode_utf8_lossy(w));
    }
    j["warnings"] = std::move(warnings);
    return j;
}

// Runs one coroutine on the runtime and waits for its result (this tool has nothing else to do).
template <typename T> T wait_for(Runtime& runtime, asio::awaitable<T> task) {
    // The coroutine refers to this local promise, so the function must not return before the value
    // is set; result.get() below holds it here. That blocks the calling thread, so a call from the
    // sole thread running the context would deadlock.
    std::promise<T> promise;
    std::future<T> result = promise.get_future();
    asio::co_spawn(
        runtime.context(),
        [&promise, task = std::move(task)]() mutable -> asio::awaitable<void> {
            promise.set_value(co_await std::move(task));
        },
        asio::detached);
    return result.get();
}

bool is_address(const std::string& s) {
    const std::string lower = text::ascii_lower(s);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Downloads the page as the client does (same user agent, Accept and redirects) and parses it.
Result<gform::GoogleFormModel> fetch_form(const std::string& address,
                                          const std::optional<std::string>& final_url) {
    // The client is built on the runtime's context, so the runtime comes first and, as the earlier
    // local, is destroyed last.
    auto runtime = Runtime::start();
    if (!runtime.ok()) {
        return Error{runtime.message()};
    }
    auto http = api::HttpClient::create((*runtime.value()).context());
    if (!http.ok()) {
        return Error{http.message()};
    }
    // load_google_form is given just one address, so a separate final address means downloading
    // the body here and calling the parser directly.
    if (final_url) {
        // The page as fetched, parsed as if it had been served from the given address.
        auto fetch = [](api::HttpClient client,
                        std::string url) -> asio::awaitable<Result<std::string>> {
            api::HttpRequest request = api::HttpRequest::get(std::move(url));
            request.accept = gform::GOOGLE_FORM_ACCEPT;
            request.max_body_bytes = api::body_limit::FORM_PAGE;
            auto response = co_await client.send(std::move(request));
            if (!response.ok()) {
                co_return Error{"Gagal mengunduh Google Form: " + response.message()};
            }
            co_return response.value().text();
        };
        // The client and address are by-value parameters, so the coroutine frame owns them while
        // it is suspended. Parsing then happens on the calling thread.
        auto page = wait_for(*runtime.value(), fetch(http.value(), address));
        if (!page.ok()) {
            return Error{page.message()};
        }
        return gform::parse_google_form(page.value(), *final_url);
    }
    return wait_for(*runtime.value(), gform::load_google_form(http.value(), address));
}

Result<gform::GoogleFormModel> read_form_file(const std::string& path,
                                              const std::optional<std::string>& final_url) {
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    if (!in) {
        return Error{"File tidak dapat dibuka: " + path};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A saved page has no address of its own; without --final-url the response address comes
    // from the page's form element alone.
    return gform::parse_google_form(bytes.str(), final_url.value_or(""));
}

} // namespace

int run_form_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::optional<std::string> source;
    std::optional<std::string> final_url;
    for (size_t i = 0; i < args.size(); ++i) {
        // The extra ++i consumes the value, so it is not read as the source. For "--final-url U
        // page.html", U becomes final_url and page.html the source. If the option is repeated, the
        // last value wins.
        if (args[i] == "--final-url" && i + 1 < args.size() && !args[i + 1].empty()) {
            final_url = args[++i];
        } else if (!source && !args[i].empty() && args[i].rfind("--", 0) != 0) {
            source = args[i];
        } else {
            // Reached by a second source, an empty argument, an unknown "--" option, or
            // --final-url with a missing or empty value.
            return usage_error("form", err);
        }
    }
    if (!source) {
        return usage_error("form", err);
    }
    const auto model =
        is_address(*source) ? fetch_form(*source, final_url) : read_form_file(*source, final_url);
    json::Json j = json::Json::object();
    j["source"] = text::decode_utf8_lossy(*source);
    if (!model.ok()) {
        j["model"] = nullptr;
        j["message"] = text::decode_utf8_lossy(model.message());
        out << json::dump_indented(j) << '\n';
        return EXIT_FAILED;
    }
    j["model"] = model_json(model.value());
    j["message"] = nullptr;
    out << json::dump_indented(j) << '\n';
    return EXIT_OK;
}

} // namespace tavrosel::tool
