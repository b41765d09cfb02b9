#include "app/entry_flow.h"

#include <utility>

#include "api/api_client.h"
#include "api/server_requests.h"
#include "app/cbt_flow.h"
#include "app/gform_flow.h"
#include "common/coroutine_frames.h"
#include "common/text.h"
#include "common/url.h"
#include "entry/entry_input.h"
#include "entry/hub_screen.h"
#include "entry/hub_task.h"
#include "entry/qr_decoder.h"
#include "entry/qr_dialog_screen.h"
#include "entry/resolve_task.h"
#include "platform/platform.h"

namespace tavrosel::app {

namespace {

// ---- tasks ----

asio::awaitable<ResolveFinished> resolve_work(api::ApiClient client, std::string input) {
    ResolveFinished event{input, Error{""}};
    event.result = co_await entry::resolve_entry_input(std::move(client), input);
    co_return event;
}

BackgroundTask resolve_task(api::ApiClient client, const std::string& input) {
    return {"resolve", event_of(resolve_work(std::move(client), input)),
            [input](const std::string& what) -> std::optional<TaskEvent> {
                return ResolveFinished{input, Error{"Kesalahan tak terduga: " + what}};
            }};
}

asio::awaitable<HubChooseFinished> hub_work(api::ApiClient client, std::string address) {
    HubChooseFinished event;
    event.result = co_await entry::load_hub_session(std::move(client), std::move(address));
    co_return event;
}

BackgroundTask hub_task(api::ApiClient client, std::string address) {
    return {"hub_choose", event_of(hub_work(std::move(client), std::move(address))),
            [](const std::string& what) -> std::optional<TaskEvent> {
                return HubChooseFinished{Error{"Gagal memuat daftar link Hub: " + what}};
            }};
}

// The address that loads the session `code` again from this server.
std::string hub_address(const ExamApp& app, const std::string& code) {
    return app.api_client->base_url() + std::string(api::server_requests::HUB_CHOOSE_PREFIX) +
           url::encode_path_segment(code);
}

} // namespace

// ---- starting the tasks ----

void start_resolve(ExamApp& app, const std::string& input) {
    app.start_task("Memverifikasi '" + input + "'...", resolve_task(*app.api_client, input));
}

void reload_hub(ExamApp& app) {
    const auto* hub = std::get_if<Hub>(&app.screen);
    if (hub == nullptr) {
        return;
    }
    // A copy, since hub points into app.screen and opening the target may replace that screen
    // while the code is still in use.
    const std::string code = hub->session.code;
    app.open_entry_target(hub_address(app, code), code);
}

void reload_cbt_login(ExamApp& app) {
    const auto* login = std::get_if<CbtLogin>(&app.screen);
    if (login == nullptr) {
        return;
    }
    const std::string token = login->token;
    // Goes through the normal opening, so the fields start empty again and the token is kept.
    app.open_cbt_login(token);
}

// ---- opening targets ----

void ExamApp::open_entry_target(const std::string& address, const std::string& fallback_code) {
    const entry::EntryTarget target = entry::classify_exam_url(address, fallback_code);
    if (const auto* hub = std::get_if<entry::HubSession>(&target)) {
        hub_return.session_url = hub->url;
        start_task(std::string("Memuat daftar link Hub..."), hub_task(*api_client, hub->url));
    } else if (const auto* cbt = std::get_if<entry::CbtLoginTarget>(&target)) {
        open_cbt_login(cbt->token);
    } else if (const auto* form = std::get_if<entry::PublicGoogleForm>(&target)) {
        open_google_form(*this, form->url);
    } else {
        const auto& other = std::get<entry::Unsupported>(target);
        dialogs.info_popup = ui::InfoPopup{
            "URL Belum Didukung Mode Zero-WebView",
            "Alamat berikut bukan CBT Internal (/cbt), Hub Sekolah, maupun Google Form "
            "publik:\n\n" +
                other.url +
                "\n\nEdisi Windows Zembra berjalan tanpa mesin browser WebView2 agar kompatibel "
                "dengan PC lab Ghost Spectre."};
    }
}

void ExamApp::open_cbt_login(std::string_view token) {
    app::open_cbt_login(*this, text::ascii_upper(text::trim(token)));
}

// ---- task results ----

void apply_resolve_finished(ExamApp& app, ResolveFinished&& event) {
    // Cleared first, because opening the target below may set a busy message of its own.
    app.busy_message.reset();
    if (event.result) {
        const entry::ResolveExamResponse r = std::move(event.result).value();
        app.exit_password_hash = r.exit_password_hash;
        app.open_entry_target(r.exam_url, r.code);
        return;
    }
    const std::string& error = event.result.error().message;
    // A short code of an internal exam still works when the resolution endpoints are missing
    // or unreachable.
    if (const auto token = entry::cbt_fallback_token(event.input)) {
        app.open_cbt_login(*token);
        app.show_toast(error + " \u2014 membuka login CBT Internal untuk kode ini.", false);
        return;
    }
    app.show_toast(error, true);
}

void apply_hub_choose_finished(ExamApp& app, HubChooseFinished&& event) {
    app.busy_message.reset();
    if (!event.result) {
        app.show_toast(event.result.error().message, true);
        return;
    }
    entry::HubChooseResponse session = std::move(event.result).value();
    // Exactly one link is opened without asking. With none, or with two or more, the hub screen is
    // shown.
    if (session.links.size() == 1) {
        // hub_return.session_url stays set, so that "⌂" leads back to this session.
        const std::string link = session.links.front().url;
        app.open_entry_target(link, session.code);
        return;
    }
    app.screen = Hub{std::move(session)};
}

// ---- hub screen ----

void draw_hub_panel(ExamApp& app) {
    const auto* hub = std::get_if<Hub>(&app.screen);
    if (hub == nullptr) {
        return;
    }
    const entry::HubActions actions = entry::draw_hub(hub->session);
    // Opening a target may replace the screen: take what is needed first.
    const std::string code = hub->session.code;
    // A refresh wins over a link chosen in the same frame. The index is checked against the list:
    // with 3 links, 0 to 2 open and 3 is ignored.
    if (actions.refresh) {
        reload_hub(app);
    } else if (actions.open_link && *actions.open_link < hub->session.links.size()) {
        const std::string link = hub->session.links[*actions.open_link].url;
        app.open_entry_target(link, code);
    }
}

// ---- QR dialog ----

void draw_qr_dialog(ExamApp& app) {
    if (!app.dialogs.qr.open) {
        return;
    }
    const entry::QrDialogActions actions = entry::draw_qr_dialog(app.dialogs.qr.message);
    if (actions.cancel) {
        app.dialogs.qr.open = false;
    } else if (actions.type_token) {
        app.dialogs.qr.open = false;
        app.dialogs.token.text.clear();
        app.dialogs.token.open = true;
    } else if (actions.choose_file) {
        // Modal: the frame waits here until the student has chosen or cancelled.
        const auto path = app.platform().open_image_file_dialog(entry::QR_FILE_DIALOG_TITLE);
        if (!path || path->empty()) {
            return;
        }
        Result<std::string> text = entry::read_qr_file(*path);
        if (!text) {
            app.dialogs.qr.message = text.error().message;
            return;
        }
        app.dialogs.qr.open = false;
        app.submit_entry_input(text.value());
    }
}

} // namespace tavrosel::app
