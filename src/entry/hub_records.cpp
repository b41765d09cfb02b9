/*
 * Turns the hub's JSON answer into records. The reader functions fill fields in place and leave
 * failures in the ObjectReader, so parse_hub_choose_response checks for them once, at finish().
 */
#include "entry/hub_records.h"

namespace tavrosel::entry {

void read_hub_link(json::ObjectReader& rd, HubLink& out) {
    rd.text("label", out.label);
    rd.text("url", out.url);
    rd.text("start_time", out.start_time);
    rd.text("end_time", out.end_time);
}

void read_hub_links(json::ObjectReader& rd, const char* key, std::vector<HubLink>& out) {
    rd.object_list(key, out, read_hub_link);
}

Result<HubChooseResponse> parse_hub_choose_response(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) {
        return doc.error();
    }
    json::ObjectReader rd(*doc, doc->root());
    HubChooseResponse r;
    rd.boolean("success", r.success);
    rd.text("code", r.code);
    rd.text("title", r.title);
    rd.text("now_time", r.now_time);
    // Taken as the server sent it, not compared with the number of links read.
    rd.integer("total_links", r.total_links);
    read_hub_links(rd, "active_links", r.links);
    rd.text("message", r.message);
    // Returning the error here drops the partly filled record.
    if (const Status s = rd.finish(); !s.ok()) {
        return s.error();
    }
    return r;
}

} // namespace tavrosel::entry
