#pragma once

// The pictures of the exam on screen: each address is downloaded once per exam over the client's
// own HTTP client, its size read from the header, then decoded off the UI thread and made into a
// texture by the renderer's maker. Nothing here holds up the frame or the exam's start: the
// exam opens first, and its pictures arrive while the student reads.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/http_client.h"
#include "common/result.h"
#include "ui/picture.h"
#include "ui/picture_shelf.h"
#include "ui/texture_maker.h"

namespace tavrosel::app {

// A picture's body: the most bytes one download takes. A 16-megapixel photo as a JPEG is a few
// megabytes; a PNG of a scanned page can be more.
inline constexpr std::uint64_t PICTURE_BODY_LIMIT = 24 * api::body_limit::MB;
// Downloads at once, so a paper full of pictures does not crowd out the exam's own requests.
inline constexpr std::size_t PICTURE_FETCHES_AT_ONCE = 4;

// A picture as the exam names it (the key the screens look it up by) and the address fetched.
struct PictureSource {
    std::string key;
    std::string url;
    bool operator==(const PictureSource&) const = default;
};

// A download: the bytes and the size in their header, or why the picture cannot be shown.
struct PictureFetchFinished {
    std::uint64_t exam = 0; // PictureLoader::exam() when it started
    std::string url;        // the key
    Result<std::string> bytes = Error{""};
    std::optional<ui::PictureSize> size; // read from the header (also when too large)
};

// A decode of fetched bytes.
struct PictureDecodeFinished {
    std::uint64_t exam = 0;
    std::string url;
    Result<ui::Picture> picture = Error{""};
};

// The two tasks; each sends exactly one event. The download's bytes are checked for a known
// header and the size limit before they travel back.
[[nodiscard]] asio::awaitable<PictureFetchFinished>
fetch_picture_task(api::HttpClient http, PictureSource source, std::uint64_t exam);
[[nodiscard]] PictureDecodeFinished decode_picture_task(std::string url, std::string_view bytes,
                                                        std::uint64_t exam);

// The pictures of an exam, in the order they appear, each once: a path that starts with "/" is
// taken on `origin`; anything but an http or https address is left out (shown as its link).
[[nodiscard]] std::vector<PictureSource> picture_sources(const std::vector<std::string>& in_order,
                                                         const std::string& origin);

// UI thread.
class PictureLoader {
public:
    PictureLoader() = default;
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Forgets the last exam's pictures and queues these (picture_sources).
    void start_exam(std::vector<PictureSource> sources, api::HttpClient http);
    // Forgets every picture (back on the home screen).
    void clear();
    // The renderer's maker (nullptr: none; a picture decoded then shows its link text). Textures
    // made by a previous maker are released through it first, and those pictures load again.
    void attach_textures(ui::TextureMaker* maker);

    // What may start now: a download while fewer than PICTURE_FETCHES_AT_ONCE run, one decode at
    // a time (it takes a worker thread for a moment). `start` hands the task to the runtime.
    struct Starts {
        std::vector<PictureSource> fetches;
        std::optional<std::pair<std::string, std::string>> decode; // url, bytes
    };
    [[nodiscard]] Starts next_starts();
    [[nodiscard]] std::optional<api::HttpClient> http() const { return http_; }

    void apply(PictureFetchFinished&& done);
    void apply(PictureDecodeFinished&& done);

    [[nodiscard]] const ui::PictureShelf& shelf() const { return shelf_; }
    [[nodiscard]] std::uint64_t exam() const { return exam_; }

private:
    void release_textures();

    ui::PictureShelf shelf_;
    ui::TextureMaker* maker_ = nullptr;
    std::optional<api::HttpClient> http_;
    std::uint64_t exam_ = 0;
    std::deque<PictureSource> to_fetch_;
    std::map<std::string, std::string, std::less<>> addresses_; // key -> url
    std::size_t fetching_ = 0;
    std::deque<std::pair<std::string, std::string>> to_decode_;
    bool decoding_ = false;
};

} // namespace tavrosel::app
