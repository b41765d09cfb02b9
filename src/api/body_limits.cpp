/*
 * Words the refusal of an oversized body, with the limit in the largest unit that divides it
 * evenly.
 */
#include "api/body_limits.h"

namespace tavrosel::api {

std::string body_too_large_text(std::uint64_t limit) {
    std::string size;
    // 65536 reads "64 KB" and 1536 "1536 bytes"; the lower bound keeps 0 from becoming "0 MB".
    if (limit >= body_limit::MB && limit % body_limit::MB == 0) {
        size = std::to_string(limit / body_limit::MB) + " MB";
    } else if (limit >= body_limit::KB && limit % body_limit::KB == 0) {
        size = std::to_string(limit / body_limit::KB) + " KB";
    } else {
        size = std::to_string(limit) + " bytes";
    }
    return "balasan server terlalu besar (lebih dari " + size + ")";
}

} // namespace tavrosel::api
