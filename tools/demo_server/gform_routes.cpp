// A public Google Form as Google serves it, on loopback: the form page with its definition, the
// response endpoint that checks what was posted, and the stored responses for the tests.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "demo_server.h"

namespace tavrosel::demo {
namespace {

using nlohmann::ordered_json;

// entry_routes.cpp holds the same path as DEMO_FORM_PATH; change both together, or the hub link
// and GFORM1 lead to a path that is not served here.
constexpr const char* FORM_PATH = "/docs.google.com/forms/d/e/demo-form/viewform";
constexpr const char* RESPONSE_PATH = "/docs.google.com/forms/d/e/demo-form/formResponse";
// Written into each form page and compared as text when the answers come back. Being fixed, it
// keeps a page valid across restarts of the server.
constexpr const char* FBZX = "-5318008421337";

// Pairs a posted field name with the title quoted in the error message. The table is kept by hand:
// an entry belongs in it when its third element in form_definition() is 1, as for 1001, 1003, 1008
// and the grid row 2001. Changing that flag alone does not change what the server checks.
struct RequiredEntry {
    const char* name;
    const char* title;
};
// The required questions of the definition below.
constexpr RequiredEntry REQUIRED[] = {
    {"entry.1001", "Nama lengkap"},
    {"entry.1003", "Ibu kota Indonesia"},
    {"entry.2001", "[Pernyataan 1/2] Materi mudah dipahami"},
    {"entry.1008", "Kota asal"},
};

constexpr int IMAGE_ITEM_ID = 113;

// The FB_PUBLIC_LOAD_DATA_ array: [null, M, "/forms", title], M[1] the items, M[8] the title.
// Items are [id, title, description, type code, [[entry id, options, required, E[3]]]]: E[3] is a
// grid row's label, or a scale's two end labels.
std::string form_definition() {
    auto options = [](std::initializer_list<const char*> texts) {
        ordered_json list = ordered_json::array();
        for (const char* t : texts) {
            list.push_back(ordered_json::array({t}));
        }
        return list;
    };
    ordered_json items = ordered_json::array();
    items.push_back({101, "Nama lengkap", "Sesuai kartu pelajar", 0,
                     ordered_json::array({ordered_json::array({1001, nullptr, 1})})});
    items.push_back({102, "Ceritakan kegiatan belajarmu minggu ini", nullptr, 1,
                     ordered_json::array({ordered_json::array({1002, nullptr, 0})})});
    // "Other" is an empty option marked by O[4] = 1; the respondent types its text.
    auto with_other = [](ordered_json list) {
        list.push_back(ordered_json::array({"", nullptr, nullptr, nullptr, 1}));
        return list;
    };
    items.push_back({103, "Ibu kota Indonesia", nullptr, 2,
                     ordered_json::array({ordered_json::array(
                         {1003, with_other(options({"Jakarta", "Bandung", "Surabaya"})), 1})})});
    items.push_back({104, "Petunjuk", "Bacalah setiap pernyataan dengan teliti.", 6});
    items.push_back({105, "Bagian Pilihan", "Pilih jawaban yang sesuai.", 8});
    items.push_back({106, "Kelas", nullptr, 3,
                     ordered_json::array({ordered_json::array(
                         {1004, options({"Kelas X", "Kelas XI", "Kelas XII"}), 0})})});
    items.push_back(
        {107, "Bahasa yang dikuasai", nullptr, 4,
         ordered_json::array({ordered_json::array(
             {1005, with_other(options({"Indonesia", "Inggris", "Jawa", "Sunda"})), 0})})});
    // A scale's end labels are E[3].
    items.push_back({108, "Kesiapan menghadapi ujian", nullptr, 5,
                     ordered_json::array({ordered_json::array(
                         {1006, ordered_json::array(), 0,
                          ordered_json::array({"Belum siap", "Sangat siap"})})})});
    // An image item closing the section: Google's media id and layout size; the address is in the
    // page's markup.
    items.push_back(
        {IMAGE_ITEM_ID, "Perhatikan gambar berikut", nullptr, 11, nullptr, nullptr,
         ordered_json::array({"demo-media-segitiga", 0, ordered_json::array({320, 200, 0})})});
    items.push_back({109, "", nullptr, 8});
    items.push_back(
        {110, "Penilaian pembelajaran", "Pilih satu untuk setiap baris", 7,
         ordered_json::array(
             {ordered_json::array({2001, options({"Setuju", "Ragu", "Tidak setuju"}), 1,
                                   ordered_json::array({"Materi mudah dipahami"})}),
              ordered_json::array({2002, options({"Setuju", "Ragu", "Tidak setuju"}), 0,
                                   ordered_json::array({"Waktu pengerjaan cukup"})})})});
    items.push_back({111, "Tanggal lahir", nullptr, 9,
                     ordered_json::array({ordered_json::array({1007, nullptr, 0})})});
    items.push_back({112, "Kota asal", nullptr, 0,
                     ordered_json::array({ordered_json::array({1008, nullptr, 1})})});
    // A rating (stars), answered with one value of its range like a scale.
    items.push_back({113, "Beri bintang untuk pembelajaran minggu ini", nullptr, 18,
                     ordered_json::array(
                         {ordered_json::array({1009, options({"1", "2", "3", "4", "5"}), 0})})});
    const ordered_json meta = {"Formulir latihan untuk mencoba mode Google Form tanpa browser.",
                               items,
                               nullptr,
                               nullptr,
                               nullptr,
                               ordered_json::array({0, 0}),
                               nullptr,
                               ordered_json::array({1, ""}),
                               "Survei Demo Tavrosel",
                               49,
                               ordered_json::array({nullptr, nullptr, nullptr, nullptr, 0})};
    return ordered_json::array({nullptr, meta, "/forms", "Survei Demo Tavrosel"}).dump();
}

// Goes over the input once, so an ampersand it has written is not escaped again. The single quote
// is left alone, so the result belongs in text or in double-quoted attributes.
std::string html_escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Uses the Host header so that the form posts back to the name the client reached the server by,
// which may differ from state.origin. Host carries no scheme, so that part comes from
// state.origin.
std::string origin_of(const httplib::Request& req, const DemoState& state) {
    const std::string host = req.get_header_value("Host");
    if (host.empty()) {
        return state.origin;
    }
    // The scheme the server is reached by: https when it serves TLS.
    const bool tls = state.origin.rfind("https://", 0) == 0;
    return (tls ? "https://" : "http://") + host;
}

// The page in Google's shape; `error` adds the validation message Google shows under a question.
std::string form_page(const std::string& origin, const std::string& error) {
    std::string page = "<!DOCTYPE html><html lang=\"id\"><head><meta charset=\"utf-8\">"
                       "<title>Survei Demo Tavrosel</title></head><body "
                       "jsaction=\"rcuQ6b:npT2md\"><div class=\"freebirdFormviewerViewFormCard\">";
    page += "<form action=\"" + html_escape(origin + RESPONSE_PATH) +
            "\" target=\"_self\" method=\"POST\" id=\"mG61Hd\">";
    if (!error.empty()) {
        page += "<div class=\"freebirdFormviewerViewItemsItemErrorMessage\" role=\"alert\">" +
                html_escape(error) + "</div>";
    }
    page += "<input type=\"hidden\" name=\"fvv\" value=\"1\">"
            "<input type=\"hidden\" name=\"fbzx\" value=\"" +
            std::string(FBZX) + "\"></form></div>";
    // Google draws each item as a list entry; an image item's entry holds the picture.
    page += "<div role=\"list\"><div role=\"listitem\"><div data-item-id=\"" +
            std::to_string(IMAGE_ITEM_ID) + "\"><img src=\"" +
            html_escape(origin + TRIANGLE_PICTURE_PATH) +
            "\" alt=\"\"/></div></div><div role=\"listitem\"></div></div>";
    page += "<script type=\"text/javascript\" nonce=\"demo\">var FB_PUBLIC_LOAD_DATA_ = " +
            form_definition() + "\n;</script></body></html>";
    return page;
}

std::string confirmation_page() {
    return "<!DOCTYPE html><html lang=\"id\"><head><meta charset=\"utf-8\">"
           "<title>Survei Demo Tavrosel</title></head><body><div "
           "class=\"freebirdFormviewerViewResponseConfirmationMessage\">Tanggapan Anda telah "
           "dicatat.</div><a href=\"viewform\">Kirim tanggapan lain</a></body></html>";
}

// The posted body as pairs in their order (a name repeats once per ticked option).
std::vector<std::pair<std::string, std::string>> posted_pairs(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    // The last piece sets end to the body's size, so start passes it and the loop ends. "a=1&&b="
    // has 7 characters: start takes 0, 4 and 5, then 8 stops it, giving (a, 1) and (b, empty),
    // with the empty piece skipped.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string piece = body.substr(start, end - start);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            // Without "=" eq is npos, so the whole piece becomes the name. Only the first "="
            // splits: "a=1=2" has the value "1=2".
            const std::string name = piece.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
            // Decoding comes after splitting, so an encoded & or = inside an answer cannot break
            // the pair; the true argument also turns + into a space.
            pairs.emplace_back(httplib::detail::decode_url(name, true),
                               httplib::detail::decode_url(value, true));
        }
        start = end + 1;
    }
    return pairs;
}

// Gives the first value under a name, or an empty string when the name is absent, so a caller
// cannot tell a missing field from an empty one.
std::string value_of(const std::vector<std::pair<std::string, std::string>>& pairs,
                     const std::string& name) {
    for (const auto& [n, v] : pairs) {
        if (n == name) {
            return v;
        }
    }
    return {};
}

} // namespace

void register_gform_routes(httplib::Server& server, DemoState& state) {
    server.Get(FORM_PATH, [&state](const httplib::Request& req, httplib::Response& res) {
        res.set_content(form_page(origin_of(req, state), ""), "text/html; charset=utf-8");
    });

    server.Post(RESPONSE_PATH, [&state](const httplib::Request& req, httplib::Response& res) {
        const auto pairs = posted_pairs(req.body);
        // Google answers a stale or foreign page with an error status, not with the form.
        if (value_of(pairs, "fbzx") != FBZX || value_of(pairs, "fvv") != "1") {
            res.status = 400;
            res.set_content("<html><body>Permintaan tidak valid.</body></html>", "text/html");
            return;
        }
        std::vector<std::string> missing;
        for (const RequiredEntry& r : REQUIRED) {
            if (value_of(pairs, r.name).empty()) {
                missing.emplace_back(r.title);
            }
        }
        // Google refuses "Other" without its text.
        for (const auto& [name, value] : pairs) {
            if (value == "__other_option__" &&
                value_of(pairs, name + ".other_option_response").empty()) {
                missing.emplace_back("Lainnya (" + name + ")");
            }
        }
        if (!missing.empty()) {
            res.set_content(
                form_page(origin_of(req, state), "Pertanyaan ini wajib diisi: " + missing.front()),
                "text/html; charset=utf-8");
            return;
        }
        ordered_json fields = ordered_json::array();
        for (const auto& [name, value] : pairs) {
            fields.push_back({name, value});
        }
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.gform_responses.push_back({{"fields", fields}});
        }
        res.set_content(confirmation_page(), "text/html; charset=utf-8");
    });

    server.Get("/demo/gform-responses", [&state](const httplib::Request&, httplib::Response& res) {
        ordered_json list;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            list = state.gform_responses;
        }
        res.set_content(list.dump(2), "application/json");
    });
}

} // namespace tavrosel::demo
