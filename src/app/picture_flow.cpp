#include "app/picture_flow.h"

#include <string>
#include <utility>
#include <vector>

#include "app/exam_app.h"

namespace tavrosel::app {

namespace {

asio::awaitable<void> run_fetch(api::HttpClient http, PictureSource source, std::uint64_t exam,
                                TaskSender sender) {
    PictureFetchFinished done =
        co_await fetch_picture_task(std::move(http), std::move(source), exam);
    sender.send(TaskEvent{std::move(done)});
}

// Decoding is a moment of CPU on a worker thread; the loader runs one at a time, so the other
// worker always stays free for the exam's own requests.
asio::awaitable<void> run_decode(std::string url, std::string bytes, std::uint64_t exam,
                                 TaskSender sender) {
    sender.send(TaskEvent{decode_picture_task(std::move(url), std::move(bytes), exam)});
    co_return;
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
    if (app.runtime() == nullptr) {
        return;
    }
    PictureLoader::Starts starts = app.pictures.next_starts();
    const auto http = app.pictures.http();
    for (PictureSource& source : starts.fetches) {
        app.start_task(std::nullopt,
                       run_fetch(*http, std::move(source), app.pictures.exam(), app.task_sender()));
    }
    if (starts.decode) {
        app.start_task(std::nullopt,
                       run_decode(std::move(starts.decode->first), std::move(starts.decode->second),
                                  app.pictures.exam(), app.task_sender()));
    }
}

} // namespace tavrosel::app
