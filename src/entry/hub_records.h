#pragma once

// The hub session records the exam server sends for "/hub/choose/{key}?format=json".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tavrosel::entry {

// One exam link of a hub session; also the element type of a resolution answer's `links`.
struct HubLink {
    std::string label;
    std::string url;
    std::string start_time; // display text such as "07:30"
    std::string end_time;
    bool operator==(const HubLink&) const = default;
};

struct HubChooseResponse {
    bool success = false;
    std::string code; // the session key, also the fallback code of its links
    std::string title;
    std::string now_time; // the server's time as display text
    std::uint64_t total_links = 0;
    std::vector<HubLink> links; // JSON key "active_links"
    std::string message;
    bool operator==(const HubChooseResponse&) const = default;
};

// Reads a HubLink from the object `rd` reads; failures stay in `rd`.
void read_hub_link(json::ObjectReader& rd, HubLink& out);
// Reads a list of HubLink objects under `key`; a bad element fails `rd`.
void read_hub_links(json::ObjectReader& rd, const char* key, std::vector<HubLink>& out);

// Missing keys keep their defaults and unknown keys are ignored; a value of the wrong type (null
// included), a repeated key or a body that is not a JSON object fails with the reader's
// description.
[[nodiscard]] Result<HubChooseResponse> parse_hub_choose_response(std::string_view body);

} // namespace tavrosel::entry
