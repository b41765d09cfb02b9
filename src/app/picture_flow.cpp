#include "app/picture_flow.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/exam_app.h"

namespace tavrosel::app {

namespace {

// Decoding is a moment of CPU on a worker thread; the loader runs one at a time, so the other
// worker always stays free for the exam's own requests.
asio::awaitable<std::optional<TaskEvent>> decode_work(std::string url, std::string bytes,
                                                      std::uint64_t exam) {
    co_return TaskEvent{decode_picture_task(std::move(url), bytes, exam)};
}

// What a picture task sends when its work threw: the picture keeps its link text.
template <typename Finished>
std::function<std::optional<TaskEvent>(const std::string&)> failed_picture(std::string key,
                                                                           std::uint64_t exam) {
    return [key = std::move(key), exam](const std::string& what) -> std::optional<TaskEvent> {
        Finished failed;
        failed.exam = exam;
        failed.url = key;
        if constexpr (std::is_same_v<Finished, PictureFetchFinished>) {
            failed.bytes = Error{what};
        } else {
            failed.picture = Error{what};
        }
        return TaskEvent{std::move(failed)};
    };
}

} // namespace

void load_exam_pictures(ExamApp& app, const cbt::CbtSession& session,
                        const std::shared_ptr<const api::ApiClient>& server) {
    const std::shared_ptr<const api::ApiClient>& client = server ? server : app.api_client;
    if (!client) {
        return;
    }
    std::vector<std::string> urls;
    for (const api::CbtQuestion& q : session.payload().questions) {
        urls.push_back(q.image_url);
        for (const api::CbtChoice& choice : api::cbt_choices(q.options.choices)) {
            urls.push_back(choice.image_url);
        }
    }
    app.pictures.start_exam(picture_sources(urls, client->base_url()), client->http());
}

void load_form_pictures(ExamApp& app, const gform::GoogleFormModel& model) {
    if (!app.api_client) {
        return;
    }
    std::vector<std::string> urls;
    for (const gform::GoogleFormPicture& p : model.pictures) {
        urls.push_back(p.image.url);
    }
    for (const gform::GoogleFormItem& item : model.items) {
        if (item.image) {
            urls.push_back(item.image->url);
        }
    }
    // A form's pictures are always absolute addresses on Google's hosts.
    app.pictures.start_exam(picture_sources(urls, ""), app.api_client->forms_http());
}

void start_picture_tasks(ExamApp& app) {
    PictureLoader::Starts starts = app.pictures.next_starts();
    const auto http = app.pictures.http();
    const std::uint64_t exam = app.pictures.exam();
    for (PictureSource& source : starts.fetches) {
        std::string key = source.key;
        app.start_task(std::nullopt, {"picture_fetch",
                                      event_of(fetch_picture_task(*http, std::move(source), exam)),
                                      failed_picture<PictureFetchFinished>(std::move(key), exam)});
    }
    if (starts.decode) {
        std::string key = starts.decode->first;
        app.start_task(std::nullopt, {"picture_decode",
                                      decode_work(std::move(starts.decode->first),
                                                  std::move(starts.decode->second), exam),
                                      failed_picture<PictureDecodeFinished>(std::move(key), exam)});
    }
}

} // namespace tavrosel::app
