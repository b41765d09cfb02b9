#include "api/http_client.h"

#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include <asio/execution_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <curl/curl.h>

#include "api/school_roots.h"
#include "common/text.h"
#include "common/version.h"
#include "platform/environment.h"

// Debian's public root certificates, linked in at build time. The names are the symbols the
// build's embed step defines.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" const unsigned char tavrosel_ca_bundle[];
extern "C" const unsigned char tavrosel_ca_bundle_end[];
// NOLINTEND(readability-identifier-naming)

namespace tavrosel::api {

// ---- index ----
// requests and responses, settings, the engine (curl multi-socket driven by Asio), the engines
// of one io_context, the client.

namespace {

constexpr std::string_view INIT_PREFIX = "Gagal inisialisasi HTTP client: ";
// Idle connections kept in the pool. curl's own default follows the number of running transfers
// (4 per transfer), so after a burst it closed nearly all of them just before they were needed.
constexpr long POOL_LIMIT = 128;

bool is_header_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

bool iequals(std::string_view a, std::string_view b) { return text::iequals_ascii(a, b); }

std::string env_first(const char* lower, const char* upper) {
    if (auto v = platform::env_var(lower); v && !v->empty()) {
        return *v;
    }
    if (auto v = platform::env_var(upper); v && !v->empty()) {
        return *v;
    }
    return {};
}

long to_long_ms(std::chrono::milliseconds ms) { return static_cast<long>(ms.count()); }

// What a curl failure means for the caller. Codes not named here (a malformed option, a protocol
// curl was told to refuse, too many redirects) are no network failure of their own kind.
ErrorKind kind_of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return ErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return ErrorKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return ErrorKind::Tls;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
        return ErrorKind::Read;
    default:
        return ErrorKind::Other;
    }
}

} // namespace

// ---- requests and responses ----

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post_form(std::string url, url::Pairs pairs) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.body = FormBody{std::move(pairs)};
    return r;
}

HttpRequest HttpRequest::post_raw(std::string url, std::string content_type, std::string bytes) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.body = RawBody{std::move(content_type), std::move(bytes)};
    return r;
}

std::string HttpResponse::text() const { return text::decode_utf8_lossy(body); }

// ---- settings ----

ProxySettings proxy_settings_from_environment() {
    // libcurl reads only the lower-case http_proxy on purpose (a CGI program receives a request's
    // "Proxy:" header as HTTP_PROXY). This desktop client is no CGI program, and lab networks set
    // the upper-case names too, so both spellings are read here and handed to curl explicitly.
    return ProxySettings{env_first("http_proxy", "HTTP_PROXY"),
                         env_first("https_proxy", "HTTPS_PROXY"),
                         env_first("no_proxy", "NO_PROXY")};
}

std::string default_user_agent() {
    return std::string("TavroselExamZembra/") + APP_VERSION_NAME + "+" +
           std::to_string(APP_VERSION_CODE) + " (Windows Zero-WebView)";
}

// ---- the engine ----

namespace detail {

namespace {

// One socket that curl asked us to watch. Handlers keep it alive; `closed` tells them that curl
// has let go of it (the socket is released, never closed: it belongs to curl). A TCP socket
// object serves on Linux and Windows alike; only waiting is asked of it, so the protocol it is
// assigned with does not matter for an IPv6 socket either.
struct SocketWatch {
    explicit SocketWatch(asio::ip::tcp::socket d) : descriptor(std::move(d)) {}
    asio::ip::tcp::socket descriptor;
    int wanted = 0; // CURL_POLL_IN / CURL_POLL_OUT bits
    bool read_pending = false;
    bool write_pending = false;
    bool error_pending = false;
    bool closed = false;
};

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    bool write_failed = false;
    // The body limit and what has arrived of the body so far; `refusal` is set when the transfer
    // was stopped on purpose (too large, or the sink failed) and becomes the body_error.
    std::uint64_t body_limit = 0;
    std::uint64_t body_received = 0;
    bool length_checked = false;
    std::optional<Error> refusal;
    BodySink on_body;
    // The header block of the response being received: its status line was seen, whether it
    // names a Location (a redirect curl goes on to follow), and whether its blank line ended it.
    long header_status = 0;
    bool header_location = false;
    bool final_headers_done = false;
    ProgressCallback on_progress;
    std::unique_ptr<Completion> completion;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        curl_slist_free_all(headers);
    }
};

// Tells apart a failure before the answer (no response) from one while its body arrives.
size_t read_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->final_headers_done = false;
        t->header_location = false;
        t->header_status = 0;
        const size_t space = line.find(' ');
        if (space != std::string_view::npos && space + 4 <= line.size()) {
            long status = 0;
            for (const char c : line.substr(space + 1, 3)) {
                if (c < '0' || c > '9') {
                    status = 0;
                    break;
                }
                status = status * 10 + (c - '0');
            }
            t->header_status = status;
        }
    } else if (text::starts_with_ascii_ci(line, "location:")) {
        t->header_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool interim = t->header_status >= 100 && t->header_status < 200;
        const bool followed =
            t->header_status >= 300 && t->header_status < 400 && t->header_location;
        t->final_headers_done = t->header_status > 0 && !interim && !followed;
    }
    return size * count;
}

// Returning anything but `size * count` makes curl abort the transfer at once, so a refused body
// costs no more memory than the limit and no more time than it takes to arrive that far.
size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->length_checked) {
        // curl calls this only for the body of the answer it does not follow, so the announced
        // length here is that answer's.
        t->length_checked = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0) {
            if (static_cast<std::uint64_t>(announced) > t->body_limit) {
                t->refusal = Error{body_too_large_text(t->body_limit), ErrorKind::BodyTooLarge};
                return 0;
            }
            if (!t->on_body) {
                try {
                    t->body.reserve(static_cast<size_t>(announced));
                } catch (const std::bad_alloc&) {
                    t->write_failed = true;
                    return 0;
                }
            }
        }
    }
    if (n > t->body_limit - t->body_received) {
        t->refusal = Error{body_too_large_text(t->body_limit), ErrorKind::BodyTooLarge};
        return 0;
    }
    t->body_received += n;
    if (t->on_body) {
        if (auto st = t->on_body(std::string_view(data, n)); !st) {
            t->refusal = st.error();
            return 0;
        }
        return n;
    }
    try {
        t->body.append(data, n);
    } catch (const std::bad_alloc&) {
        t->write_failed = true;
        return 0;
    }
    return n;
}

int report_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->on_progress) {
        std::optional<std::uint64_t> total;
        if (dltotal > 0) {
            total = static_cast<std::uint64_t>(dltotal);
        }
        t->on_progress(static_cast<std::uint64_t>(dlnow < 0 ? 0 : dlnow), total);
    }
    return 0;
}

} // namespace

class Engine : public std::enable_shared_from_this<Engine> {
public:
    Engine(asio::io_context& context, HttpClientSettings settings)
        : executor_(context.get_executor()), strand_(asio::make_strand(executor_)),
          timer_(std::in_place, *strand_), settings_(std::move(settings)) {}

    ~Engine() {
        // No transfer is attached here: each one keeps the engine alive until it completes or
        // until the io_context shuts down (abandon()).
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        for (auto& [fd, watch] : sockets_) {
            release(*watch);
        }
        if (share_ != nullptr) {
            curl_share_cleanup(share_);
        }
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Returns the failure description, or "" when the engine is ready.
    std::string init() {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
            return "libcurl tanpa dukungan TLS";
        }
        proxy_ = settings_.proxy ? *settings_.proxy : proxy_settings_from_environment();
        if (!settings_.ca_pem) {
            const auto* begin = tavrosel_ca_bundle;
            ca_pem_.assign(reinterpret_cast<const char*>(begin),
                           static_cast<size_t>(tavrosel_ca_bundle_end - begin));
            // The school's own roots, when its installer put them beside the program.
            const std::string& school = school_roots_pem();
            if (!school.empty()) {
                ca_pem_ += "\n" + school;
            }
        } else {
            ca_pem_ = *settings_.ca_pem;
        }
        if (ca_pem_.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            return "tidak ada sertifikat root";
        }
        multi_ = curl_multi_init();
        if (multi_ == nullptr) {
            return "curl_multi_init gagal";
        }
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, POOL_LIMIT);
        if (settings_.cookie_store) {
            share_ = curl_share_init();
            if (share_ == nullptr) {
                return "curl_share_init gagal";
            }
            // Every use of the share happens on the strand, one call at a time, so it needs no
            // lock callbacks.
            const CURLSHcode rc = curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            if (rc != CURLSHE_OK) {
                return curl_share_strerror(rc);
            }
        }
        return {};
    }

    const HttpClientSettings& settings() const { return settings_; }
    asio::io_context::executor_type executor() const { return executor_; }

    void start(HttpRequest request, std::unique_ptr<Completion> completion) {
        std::unique_lock lock(stop_mutex_);
        if (stopped_) {
            lock.unlock();
            completion->complete(Error{"HTTP client sudah dihentikan"});
            return;
        }
        asio::post(*strand_, [self = shared_from_this(), req = std::move(request),
                              done = std::move(completion)]() mutable {
            self->start_on_strand(std::move(req), std::move(done));
        });
    }

    // Called once from the io_context's shutdown, when no thread runs it any more and before it
    // destroys the handlers still queued. Every pending transfer is taken out of curl and its
    // completion dropped without running: destroying the awaiting coroutine's handler lets the
    // context destroy that coroutine, which breaks the engine -> transfer -> coroutine frame ->
    // engine cycle. The watchers, the timer and the strand go too, because a handle may outlive
    // the context and must not reach into it when it is destroyed.
    void abandon() {
        {
            const std::lock_guard lock(stop_mutex_);
            stopped_ = true;
        }
        if (multi_ != nullptr) {
            // From here on curl must not call back into watchers and a timer that are going away.
            curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION,
                              static_cast<curl_socket_callback>(nullptr));
            curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION,
                              static_cast<curl_multi_timer_callback>(nullptr));
            for (auto& [easy, t] : transfers_) {
                curl_multi_remove_handle(multi_, easy);
            }
        }
        transfers_.clear();
        // Released before curl closes the pooled connections, while the numbers still belong to
        // curl's sockets.
        for (auto& [fd, watch] : sockets_) {
            release(*watch);
        }
        sockets_.clear();
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
            multi_ = nullptr;
        }
        if (share_ != nullptr) {
            curl_share_cleanup(share_);
            share_ = nullptr;
        }
        timer_.reset();
        strand_.reset();
        // The caller holds its own reference, so this never destroys the engine in here.
        keep_alive_.reset();
    }

private:
    // ---- transfers (strand only) ----

    void start_on_strand(HttpRequest req, std::unique_ptr<Completion> done) {
        auto parsed = url::parse_url(req.url);
        if (!parsed) {
            done->complete(parsed.error());
            return;
        }
        if (parsed->scheme != "http" && parsed->scheme != "https") {
            done->complete(Error{"Unsupported URL scheme: " + parsed->scheme});
            return;
        }
        auto t = std::make_unique<Transfer>();
        t->easy = curl_easy_init();
        if (t->easy == nullptr) {
            done->complete(Error{"curl_easy_init gagal"});
            return;
        }
        const std::string setup_error = configure(*t, req, parsed->scheme);
        if (!setup_error.empty()) {
            done->complete(Error{setup_error});
            return;
        }
        t->on_progress = std::move(req.on_progress);
        t->on_body = std::move(req.on_body);
        t->body_limit = req.max_body_bytes != 0 ? req.max_body_bytes : settings_.max_body_bytes;
        t->completion = std::move(done);
        CURL* easy = t->easy;
        const CURLMcode rc = curl_multi_add_handle(multi_, easy);
        if (rc != CURLM_OK) {
            t->completion->complete(Error{curl_multi_strerror(rc)});
            return;
        }
        transfers_.emplace(easy, std::move(t));
        keep_alive_ = shared_from_this();
    }

    // Sets every option of one transfer; returns the failure description or "".
    std::string configure(Transfer& t, const HttpRequest& req, const std::string& scheme) {
        CURL* e = t.easy;
        bool has_accept = false;
        for (const auto& [name, value] : req.headers) {
            for (const char c : name + value) {
                if (c == '\r' || c == '\n') {
                    return "Header HTTP tidak sah: " + name;
                }
            }
            has_accept = has_accept || iequals(name, "Accept");
            std::string line = name;
            line += ": ";
            line += value;
            t.headers = curl_slist_append(t.headers, line.c_str());
        }
        if (!has_accept) {
            const std::string accept = req.accept.value_or(settings_.default_accept);
            t.headers = curl_slist_append(t.headers, ("Accept: " + accept).c_str());
        }
        // No "Expect: 100-continue" round trip for larger bodies.
        t.headers = curl_slist_append(t.headers, "Expect:");

        std::string content_type;
        const std::string* body = nullptr;
        std::string encoded;
        if (const auto* form = std::get_if<FormBody>(&req.body)) {
            encoded = url::form_encode_pairs(form->pairs);
            body = &encoded;
            content_type = "application/x-www-form-urlencoded";
        } else if (const auto* raw = std::get_if<RawBody>(&req.body)) {
            body = &raw->bytes;
            content_type = raw->content_type;
        }
        if (!content_type.empty()) {
            t.headers = curl_slist_append(t.headers, ("Content-Type: " + content_type).c_str());
        }
        if (t.headers == nullptr) {
            return "Out of memory";
        }

        curl_blob ca{};
        ca.data = ca_pem_.data();
        ca.len = ca_pem_.size();
        ca.flags = CURL_BLOB_NOCOPY; // the engine outlives its transfers

        const std::string& proxy = scheme == "https" ? proxy_.https : proxy_.http;
        const long total_ms = to_long_ms(req.total_timeout.value_or(settings_.total_timeout));

        CURLcode rc = CURLE_OK;
        auto set = [&](CURLoption opt, auto value) {
            if (rc == CURLE_OK) {
                rc = curl_easy_setopt(e, opt, value);
            }
        };
        set(CURLOPT_PRIVATE, static_cast<void*>(&t));
        set(CURLOPT_ERRORBUFFER, t.error);
        set(CURLOPT_URL, req.url.c_str());
        const char* protocols = req.https_only ? "https" : "http,https";
        set(CURLOPT_PROTOCOLS_STR, protocols);
        set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, settings_.max_redirects);
        set(CURLOPT_CONNECTTIMEOUT_MS, to_long_ms(settings_.connect_timeout));
        set(CURLOPT_TIMEOUT_MS, total_ms);
        set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.idle_connection_limit.count()));
        // Only the roots handed in count: no CA file or directory of the system.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        if (rc == CURLE_NOT_BUILT_IN) {
            rc = CURLE_OK; // Schannel (Windows) has no CA directory to switch off
        }
        set(CURLOPT_CAINFO_BLOB, &ca);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // Schannel (Windows) otherwise refuses a school CA without CRL or OCSP addresses; the
        // OpenSSL build ignores the option.
        set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
        // An explicit value (also "") keeps curl from reading the environment by itself.
        set(CURLOPT_PROXY, proxy.c_str());
        if (!proxy_.no_proxy.empty()) {
            set(CURLOPT_NOPROXY, proxy_.no_proxy.c_str());
        }
        if (!settings_.user_agent.empty()) {
            set(CURLOPT_USERAGENT, settings_.user_agent.c_str());
        }
        if (share_ != nullptr) {
            set(CURLOPT_SHARE, share_);
            set(CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
        }
        set(CURLOPT_HTTPHEADER, t.headers);
        set(CURLOPT_HEADERFUNCTION, &read_header);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
        set(CURLOPT_WRITEFUNCTION, &write_body);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
        if (req.on_progress) {
            set(CURLOPT_XFERINFOFUNCTION, &report_progress);
            set(CURLOPT_XFERINFODATA, static_cast<void*>(&t));
            set(CURLOPT_NOPROGRESS, 0L);
        }
        if (req.method == HttpMethod::Post) {
            const std::string empty;
            const std::string& bytes = body != nullptr ? *body : empty;
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
            set(CURLOPT_COPYPOSTFIELDS, bytes.c_str());
        } else {
            set(CURLOPT_HTTPGET, 1L);
        }
        if (rc != CURLE_OK) {
            return t.error[0] != '\0' ? std::string(t.error) : std::string(curl_easy_strerror(rc));
        }
        return {};
    }

    void finish_done_transfers() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = transfers_.find(easy);
            curl_multi_remove_handle(multi_, easy);
            if (it == transfers_.end()) {
                continue;
            }
            std::unique_ptr<Transfer> t = std::move(it->second);
            transfers_.erase(it);
            t->completion->complete(result_of(*t, code));
        }
        if (transfers_.empty()) {
            // The caller holds its own reference for the rest of this handler.
            keep_alive_.reset();
        }
    }

    static Result<HttpResponse> result_of(Transfer& t, CURLcode code) {
        HttpResponse r;
        if (code != CURLE_OK) {
            Error failure = t.refusal ? std::move(*t.refusal)
                            : t.write_failed
                                ? Error{"Out of memory while receiving the body"}
                                : Error{t.error[0] != '\0' ? std::string(t.error)
                                                           : std::string(curl_easy_strerror(code)),
                                        kind_of(code)};
            if (!t.final_headers_done) {
                return failure;
            }
            // The answer came, its body broke off: the status stays, no part of the body does.
            r.body_error = std::move(failure);
            t.body.clear();
        }
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        char* final_url = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK &&
            final_url) {
            r.final_url = final_url;
        }
        char* type = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
            r.content_type = type;
        }
        curl_off_t length = -1;
        if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0) {
            r.content_length = static_cast<std::uint64_t>(length);
        }
        r.body = std::move(t.body);
        return r;
    }

    // ---- curl callbacks (called from inside curl, on the strand) ----

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        static_cast<Engine*>(user)->watch_socket(fd, what);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        static_cast<Engine*>(user)->arm_timer(timeout_ms);
        return 0;
    }

    void watch_socket(curl_socket_t fd, int what) {
        auto it = sockets_.find(fd);
        if (what == CURL_POLL_REMOVE) {
            // curl reports REMOVE before it closes a socket, so the descriptor is released while
            // the number still belongs to it.
            if (it != sockets_.end()) {
                release(*it->second);
                sockets_.erase(it);
            }
            return;
        }
        if (it == sockets_.end()) {
            asio::error_code ec;
            asio::ip::tcp::socket d(*strand_);
            d.assign(asio::ip::tcp::v4(), fd, ec);
            if (ec) {
                return; // curl then times the transfer out with its own message
            }
            it = sockets_.emplace(fd, std::make_shared<SocketWatch>(std::move(d))).first;
        }
        it->second->wanted = what;
        arm_socket(it->second);
    }

    static void release(SocketWatch& w) {
        w.closed = true;
        asio::error_code ec;
        if (w.descriptor.is_open()) {
            w.descriptor.cancel(ec);
            (void)w.descriptor.release(ec);
        }
    }

    void arm_socket(const std::shared_ptr<SocketWatch>& w) {
        if (w->closed) {
            return;
        }
        if ((w->wanted & CURL_POLL_IN) != 0 && !w->read_pending) {
            w->read_pending = true;
            w->descriptor.async_wait(asio::ip::tcp::socket::wait_read,
                                     [weak = weak_from_this(), w](const asio::error_code& ec) {
                                         w->read_pending = false;
                                         if (auto self = weak.lock()) {
                                             self->on_ready(w, ec, CURL_CSELECT_IN, CURL_POLL_IN);
                                         }
                                     });
        }
        if ((w->wanted & CURL_POLL_OUT) != 0 && !w->write_pending) {
            w->write_pending = true;
            w->descriptor.async_wait(asio::ip::tcp::socket::wait_write,
                                     [weak = weak_from_this(), w](const asio::error_code& ec) {
                                         w->write_pending = false;
                                         if (auto self = weak.lock()) {
                                             self->on_ready(w, ec, CURL_CSELECT_OUT, CURL_POLL_OUT);
                                         }
                                     });
        }
        // Windows' select reports a refused connect only among the errors, never as writable;
        // without this wait curl would notice it only at its next timer (~200 ms later).
        if ((w->wanted & CURL_POLL_OUT) != 0 && !w->error_pending) {
            w->error_pending = true;
            w->descriptor.async_wait(asio::ip::tcp::socket::wait_error,
                                     [weak = weak_from_this(), w](const asio::error_code& ec) {
                                         w->error_pending = false;
                                         if (auto self = weak.lock()) {
                                             self->on_ready(w, ec, CURL_CSELECT_ERR, CURL_POLL_OUT);
                                         }
                                     });
        }
    }

    void on_ready(const std::shared_ptr<SocketWatch>& w, const asio::error_code& ec, int select,
                  int poll_bit) {
        if (w->closed || ec == asio::error::operation_aborted) {
            return;
        }
        if ((w->wanted & poll_bit) == 0) {
            return; // curl no longer waits for this direction
        }
        const curl_socket_t fd = w->descriptor.native_handle();
        int running = 0;
        curl_multi_socket_action(multi_, fd, ec ? CURL_CSELECT_ERR : select, &running);
        finish_done_transfers();
        arm_socket(w);
    }

    void arm_timer(long timeout_ms) {
        if (timeout_ms < 0) {
            timer_->cancel();
            return;
        }
        timer_->expires_after(std::chrono::milliseconds(timeout_ms));
        timer_->async_wait([weak = weak_from_this()](const asio::error_code& ec) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (auto self = weak.lock()) {
                int running = 0;
                curl_multi_socket_action(self->multi_, CURL_SOCKET_TIMEOUT, 0, &running);
                self->finish_done_transfers();
            }
        });
    }

    asio::io_context::executor_type executor_;
    // Present until the io_context shuts down; only used on the strand, which no longer runs then.
    std::optional<asio::strand<asio::io_context::executor_type>> strand_;
    std::optional<asio::steady_timer> timer_;
    std::mutex stop_mutex_; // orders start() against abandon()
    bool stopped_ = false;
    HttpClientSettings settings_;
    ProxySettings proxy_;
    std::string ca_pem_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    // Held while transfers run, so that a request finishes even when every handle is gone.
    std::shared_ptr<Engine> keep_alive_;
};

// ---- the engines of one io_context ----

namespace {

// An Asio service on the io_context that tells every live engine to abandon its transfers when
// the context shuts down. The context shuts its services down before it destroys the handlers
// still queued, so the coroutines whose completions are dropped here are destroyed with it.
class EngineRegistry final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit EngineRegistry(asio::execution_context& context) : service(context) {}

    void add(const std::shared_ptr<Engine>& engine) {
        const std::lock_guard lock(mutex_);
        std::erase_if(engines_, [](const std::weak_ptr<Engine>& e) { return e.expired(); });
        engines_.push_back(engine);
    }

private:
    void shutdown() override {
        std::vector<std::shared_ptr<Engine>> live;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& weak : engines_) {
                if (auto engine = weak.lock()) {
                    live.push_back(std::move(engine));
                }
            }
            engines_.clear();
        }
        // An engine without transfers may go right here, when `live` is its last holder; its
        // destructor then finds nothing left to release.
        for (const auto& engine : live) {
            engine->abandon();
        }
    }

    std::mutex mutex_;
    std::vector<std::weak_ptr<Engine>> engines_;
};

asio::execution_context::id EngineRegistry::id;

} // namespace

void start_transfer(const std::shared_ptr<Engine>& engine, HttpRequest request,
                    std::unique_ptr<Completion> completion) {
    engine->start(std::move(request), std::move(completion));
}

asio::io_context::executor_type engine_executor(const Engine& engine) { return engine.executor(); }

} // namespace detail

// ---- the client ----

Result<HttpClient> HttpClient::create(asio::io_context& context, HttpClientSettings settings) {
    for (const char c : settings.user_agent) {
        if (!is_header_value_char(static_cast<unsigned char>(c))) {
            return Error{std::string(INIT_PREFIX) + "user agent memuat karakter yang tidak sah"};
        }
    }
    static std::once_flag global_init;
    static CURLcode global_rc = CURLE_OK;
    std::call_once(global_init, [] { global_rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_rc != CURLE_OK) {
        return Error{std::string(INIT_PREFIX) + curl_easy_strerror(global_rc)};
    }
    auto engine = std::make_shared<detail::Engine>(context, std::move(settings));
    const std::string failure = engine->init();
    if (!failure.empty()) {
        return Error{std::string(INIT_PREFIX) + failure};
    }
    // Registered after the engine has made its strand and timer, so that the io_context shuts
    // this service down before the ones those rely on.
    asio::use_service<detail::EngineRegistry>(static_cast<asio::execution_context&>(context))
        .add(engine);
    return HttpClient(std::move(engine));
}

const HttpClientSettings& HttpClient::settings() const { return engine_->settings(); }

} // namespace tavrosel::api
