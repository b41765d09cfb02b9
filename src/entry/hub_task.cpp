/*
 * Turns a hub address into a session holding a title and a list of exam links. The loader derives
 * the key, requests the choose path and hands the key, the final address after redirects and the
 * body to one reader. That reader picks an interpretation in a fixed order: the final address
 * first, then the JSON record, then the HTML page. The functions share no state, and the key
 * travels along because it fills the session's code and the fallback titles.
 */
#include "entry/hub_task.h"

#include "api/server_requests.h"
#include "common/html.h"
#include "common/text.h"
#include "common/url.h"
#include "entry/entry_input.h"

namespace tavrosel::entry {

namespace {

namespace paths = api::server_requests;

// The search resumes after the inserted text, so a replacement is never scanned again: "&amp;amp;"
// becomes "&amp;" and stays so. `from` must not be empty, since an empty string matches at every
// position and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// "07:30 - 09:00 WIB" after "Jadwal Aktif:" gives start and end; absent, both stay empty.
void read_schedule(const std::string& text, HubLink& link) {
    constexpr std::string_view MARKER = "Jadwal Aktif:";
    const size_t at = text.find(MARKER);
    if (at == std::string::npos) {
        return;
    }
    std::string rest = text::trim(std::string_view(text).substr(at + MARKER.size()));
    // Cutting at the first "WIB" drops the zone and any card text after it, which would otherwise
    // end up in the end time.
    if (const size_t wib = rest.find("WIB"); wib != std::string::npos) {
        rest = text::trim(std::string_view(rest).substr(0, wib));
    }
    // Without a dash, `dash` is npos, so the whole rest becomes the start time and the end stays
    // empty. With a second dash, as in "07:30 - 09:00 - Ruang 2", the end is only "09:00".
    const size_t dash = rest.find('-');
    link.start_time = text::trim(std::string_view(rest).substr(0, dash));
    if (dash != std::string::npos) {
        const std::string_view after = std::string_view(rest).substr(dash + 1);
        link.end_time = text::trim(after.substr(0, after.find('-')));
    }
}

// The number is the last resort, for an anchor without any text, such as one around an image.
// `found_so_far` counts the links already kept, so after two of them the label is "Link Ujian 3".
std::string link_label(std::string_view inner, size_t found_so_far) {
    if (auto bold = html::extract_between(inner, "<div class=\"font-bold", "</div>")) {
        std::string label = html::html_to_text(*bold);
        if (!label.empty()) {
            return label;
        }
    }
    std::string label = html::html_to_text(inner);
    if (!label.empty()) {
        return label;
    }
    return "Link Ujian " + std::to_string(found_so_far + 1);
}

} // namespace

std::string hub_key_of(std::string_view address) {
    if (auto key = extract_hub_key(address)) {
        return *key;
    }
    return text::ascii_upper(text::trim(address));
}

std::string hub_choose_path(std::string_view key) {
    return std::string(paths::HUB_CHOOSE_PREFIX) + url::encode_path_segment(key) +
           std::string(paths::JSON_FORMAT_QUERY);
}

HubChooseResponse single_exam_session(const std::string& key, const std::string& final_url) {
    HubChooseResponse r;
    r.success = true;
    r.code = key;
    r.title = "Sesi Hub " + key;
    r.total_links = 1;
    // The empty times make the hub screen leave out the schedule line.
    r.links.push_back(HubLink{"Sesi " + key, final_url, "", ""});
    return r;
}

HubChooseResponse parse_hub_page(std::string_view body, const std::string& key) {
    HubChooseResponse r;
    r.success = true;
    r.code = key;
    if (auto h1 = html::extract_between(body, "<h1", "</h1>")) {
        r.title = html::html_to_text(*h1);
    }
    if (r.title.empty()) {
        r.title = "Sesi Hub " + key;
    }

    // Lower-casing ASCII keeps every byte where it is, so positions found in `lower` hold in
    // `body`.
    const std::string lower = text::ascii_lower(body);
    size_t pos = 0;
    while (true) {
        const size_t open = lower.find("<a ", pos);
        if (open == std::string::npos) {
            break;
        }
        const size_t tag_end = lower.find('>', open);
        if (tag_end == std::string::npos) {
            break;
        }
        const std::string_view tag = body.substr(open, tag_end + 1 - open);
        const size_t close = lower.find("</a>", tag_end + 1);
        if (close == std::string::npos) {
            // No closing tag follows this point, so later anchors fail the same way; moving on
            // past the tag is what lets the loop end.
            pos = tag_end + 1;
            continue;
        }
        const std::string_view inner = body.substr(tag_end + 1, close - tag_end - 1);
        // Set before the checks below, so each `continue` already resumes behind this anchor.
        pos = close + 4;

        constexpr std::string_view HREF = "href=\"";
        const size_t href = std::string_view(lower).substr(open, tag.size()).find(HREF);
        if (href == std::string::npos) {
            continue;
        }
        const size_t value_start = href + HREF.size();
        const size_t quote = tag.find('"', value_start);
        if (quote == std::string::npos) {
            continue;
        }
        std::string address(tag.substr(value_start, quote - value_start));
        replace_all(address, "&amp;", "&");
        // Relative links and other schemes are skipped and use up no number in the fallback
        // labels.
        if (!address.starts_with("http://") && !address.starts_with("https://")) {
            continue;
        }
        HubLink link;
        link.label = link_label(inner, r.links.size());
        link.url = std::move(address);
        read_schedule(html::html_to_text(inner), link);
        r.links.push_back(std::move(link));
    }
    r.total_links = r.links.size();
    return r;
}

Result<HubChooseResponse> read_hub_response(const std::string& key, const std::string& final_url,
                                            const std::string& body) {
    // Tested before the body, so an exam page reached by redirect is never searched for hub links.
    if (text::ascii_lower(final_url).find(api::server_requests::HUB_CHOOSE_PREFIX) ==
        std::string::npos) {
        return single_exam_session(key, final_url);
    }
    if (auto record = parse_hub_choose_response(body)) {
        if (record->success) {
            return std::move(record).value();
        }
        if (!record->message.empty()) {
            return Error{record->message};
        }
    }
    // Reached by a body that is no hub record and by a refusal without a message. The page reader
    // cannot fail, so such a body may end as a session with no links.
    return parse_hub_page(body, key);
}

// The parameters are taken by value because the coroutine must own them while it is suspended in
// the request.
asio::awaitable<Result<HubChooseResponse>> load_hub_session(api::ApiClient client,
                                                            std::string address) {
    const std::string key = hub_key_of(address);
    Result<api::HttpResponse> response =
        co_await client.get_json(hub_choose_path(key), api::body_limit::REPLY);
    if (!response) {
        co_return Error{"Gagal memuat daftar link Hub: " + response.error().message,
                        response.error().kind};
    }
    // A redirect to a single exam needs no body; a page that broke off is no hub.
    if (response->body_error &&
        text::ascii_lower(response->final_url).find(api::server_requests::HUB_CHOOSE_PREFIX) !=
            std::string::npos) {
        co_return Error{"Gagal memuat daftar link Hub: " + response->body_error->message,
                        response->body_error->kind};
    }
    co_return read_hub_response(key, response->final_url, response->text());
}

} // namespace tavrosel::entry
