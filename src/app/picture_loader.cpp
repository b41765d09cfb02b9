#include "app/picture_loader.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "common/http_status.h"
#include "common/text.h"

namespace tavrosel::app {

asio::awaitable<PictureFetchFinished> fetch_picture_task(api::HttpClient http, PictureSource source,
                                                         std::uint64_t exam) {
    PictureFetchFinished done;
    done.exam = exam;
    done.url = std::move(source.key);
    try {
        api::HttpRequest request = api::HttpRequest::get(std::move(source.url));
        request.accept = "image/png,image/jpeg,image/gif,image/bmp,image/*;q=0.8";
        request.max_body_bytes = PICTURE_BODY_LIMIT;
        Result<api::HttpResponse> sent = co_await http.send(std::move(request));
        if (!sent.ok()) {
            done.bytes = Error{sent.message()};
            co_return done;
        }
        api::HttpResponse& response = sent.value();
        if (response.body_error) {
            done.bytes = Error{*response.body_error};
        } else if (!response.is_success()) {
            done.bytes = Error{"Server mengembalikan HTTP " + http_status_text(response.status)};
        } else if (const auto size = ui::read_picture_size(response.body); !size) {
            done.bytes = Error{"format gambar tidak dikenali"};
        } else {
            done.size = size;
            if (size->pixels() > ui::MAX_PICTURE_PIXELS) {
                done.bytes = Error{ui::too_large_text(*size)};
            } else {
                done.bytes = std::move(response.body);
            }
        }
    } catch (const std::exception& e) {
        done.bytes = Error{e.what()}; // out of memory or the like: still one answer
    }
    co_return done;
}

PictureDecodeFinished decode_picture_task(std::string url, std::string_view bytes,
                                          std::uint64_t exam) {
    PictureDecodeFinished done;
    done.exam = exam;
    done.url = std::move(url);
    try {
        done.picture = ui::decode_picture(bytes);
    } catch (const std::exception& e) {
        done.picture = Error{e.what()};
    }
    return done;
}

std::vector<PictureSource> picture_sources(const std::vector<std::string>& in_order,
                                           const std::string& origin) {
    std::vector<PictureSource> out;
    std::set<std::string> seen;
    for (const std::string& url : in_order) {
        if (url.empty()) {
            continue;
        }
        // A path on the exam server ("/media/soal-1.png"); a protocol-relative "//host/x" is not.
        std::string absolute =
            (url.starts_with("/") && !url.starts_with("//")) ? origin + url : url;
        // Only the web: the HTTP stack also knows file:// and others, which a server's text must
        // never make the client read.
        const std::string scheme = text::ascii_lower(absolute.substr(0, 8));
        if (!scheme.starts_with("https://") && !scheme.starts_with("http://")) {
            continue;
        }
        if (seen.insert(url).second) {
            out.push_back(PictureSource{url, std::move(absolute)});
        }
    }
    return out;
}

PictureLoader::~PictureLoader() { release_textures(); }

void PictureLoader::release_textures() {
    for (auto& [url, entry] : shelf_.entries) {
        if (entry.texture != nullptr && maker_ != nullptr) {
            maker_->release(entry.texture);
        }
        entry.texture = nullptr;
    }
}

void PictureLoader::clear() {
    release_textures();
    shelf_.entries.clear();
    addresses_.clear();
    to_fetch_.clear();
    to_decode_.clear();
    http_.reset();
    // Results of the exam just left still arrive; a new number makes them stale.
    ++exam_;
    fetching_ = 0;
    decoding_ = false;
}

void PictureLoader::start_exam(std::vector<PictureSource> sources, api::HttpClient http) {
    clear();
    http_ = std::move(http);
    for (PictureSource& source : sources) {
        if (shelf_.entries.emplace(source.key, ui::PictureEntry{}).second) {
            addresses_.emplace(source.key, source.url);
            to_fetch_.push_back(std::move(source));
        }
    }
}

void PictureLoader::attach_textures(ui::TextureMaker* maker) {
    if (maker == maker_) {
        return;
    }
    // A texture belongs to the renderer that made it: the pictures shown so far load again.
    for (auto& [url, entry] : shelf_.entries) {
        if (entry.state == ui::PictureState::Ready) {
            if (maker_ != nullptr) {
                maker_->release(entry.texture);
            }
            entry = ui::PictureEntry{};
            if (const auto address = addresses_.find(url); http_ && address != addresses_.end()) {
                to_fetch_.push_back(PictureSource{url, address->second});
            }
        }
    }
    maker_ = maker;
}

PictureLoader::Starts PictureLoader::next_starts() {
    Starts starts;
    if (!http_) {
        return starts;
    }
    while (fetching_ < PICTURE_FETCHES_AT_ONCE && !to_fetch_.empty()) {
        starts.fetches.push_back(std::move(to_fetch_.front()));
        to_fetch_.pop_front();
        ++fetching_;
    }
    if (!decoding_ && !to_decode_.empty()) {
        starts.decode = std::move(to_decode_.front());
        to_decode_.pop_front();
        decoding_ = true;
    }
    return starts;
}

void PictureLoader::apply(PictureFetchFinished&& done) {
    if (done.exam != exam_) {
        return;
    }
    fetching_ -= std::min<std::size_t>(fetching_, 1);
    const auto it = shelf_.entries.find(done.url);
    if (it == shelf_.entries.end()) {
        return;
    }
    ui::PictureEntry& entry = it->second;
    entry.size = done.size;
    if (done.bytes.ok()) {
        to_decode_.emplace_back(std::move(done.url), std::move(done.bytes).value());
    } else if (done.size && done.size->pixels() > ui::MAX_PICTURE_PIXELS) {
        entry.state = ui::PictureState::TooLarge;
    } else {
        entry.state = ui::PictureState::Failed;
    }
}

void PictureLoader::apply(PictureDecodeFinished&& done) {
    if (done.exam != exam_) {
        return;
    }
    decoding_ = false;
    const auto it = shelf_.entries.find(done.url);
    if (it == shelf_.entries.end()) {
        return;
    }
    ui::PictureEntry& entry = it->second;
    ImTextureID texture = nullptr;
    if (done.picture.ok() && maker_ != nullptr) {
        texture = maker_->create(done.picture.value());
    }
    if (texture == nullptr) {
        entry.state = ui::PictureState::Failed;
        return;
    }
    entry.size = done.picture->size;
    entry.texture = texture;
    entry.state = ui::PictureState::Ready;
}

} // namespace tavrosel::app
