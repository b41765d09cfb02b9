// tavrosel-demo-server [--port N] [--offer-update] [--slow-download] [--fault KIND[@PATH]]...
// [--fault-delay-ms N] [--untrusted-tls | --tls-cert FILE --tls-key FILE] [--installer FILE]
// [--offer-version NAME:CODE] [--proctor-port N] [--exit-lock]: serves the demo school on
// 127.0.0.1 until SIGINT/SIGTERM. Prints "PORT=<n>" and "ORIGIN=http://127.0.0.1:<n>" (https with
// --untrusted-tls; with a given certificate "https://localhost:<n>", the name Schannel matches) on
// stdout once it listens, and "PROCTOR_PORT=<n>" when the proctor simulator listens too.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "demo_server.h"

namespace {

// Turns the command line into options, builds a plain or TLS server from them, fills one
// DemoState, registers the routes and serves until a stop signal arrives. Ports are bound before
// they are printed, and the origin is derived from the bound port. The main server, the optional
// proctor simulator and the stopper thread all work with objects on main's stack, so main joins
// its threads before it returns. Exit codes are 2 for a bad argument, 1 for a failure to start or
// listen, and 0 for a clean stop or --help.
void print_usage() {
    std::cout
        << "Pemakaian: tavrosel-demo-server [--port N] [--offer-update] [--slow-download]\n"
           "  --port N           port di 127.0.0.1 (0 = port bebas mana saja; bawaan 0)\n"
           "  --offer-update     /api/check-update menawarkan installer uji v1.0.2\n"
           "  --slow-download    installer dikirim perlahan agar progres terlihat\n"
           "  --fault JENIS[@PATH]\n"
           "                     gangguan pada path yang diawali PATH (tanpa PATH: semua):\n"
           "                     hang, delay-headers, trickle-body, close-mid-body, http-500,\n"
           "                     html; boleh diulang, juga lewat POST /demo/fault\n"
           "  --fault-delay-ms N jeda delay-headers dan jarak antarbyte trickle-body\n"
           "                     (bawaan 1000)\n"
           "  --untrusted-tls    melayani HTTPS dengan sertifikat yang tidak dipercaya\n"
           "  --tls-cert FILE --tls-key FILE\n"
           "                     melayani HTTPS dengan sertifikat dan kunci PEM ini\n"
           "                     (untuk localhost)\n"
           "  --installer FILE   installer yang ditawarkan (bawaan: installer uji kecil)\n"
           "  --offer-version NAMA:KODE\n"
           "                     versi yang ditawarkan (bawaan 1.0.2:102)\n"
           "  --log-requests     mencetak setiap permintaan (\"REQUEST GET /path?query\")\n"
           "  --proctor-port N   simulator PC pengawas (Exit-Lock) di 127.0.0.1:N (klien\n"
           "                     menanyakan port 48890; 0 = port bebas); diubah lewat\n"
           "                     POST /demo/proctor?exit_lock=1 atau 0\n"
           "  --exit-lock        simulator pengawas mulai dengan Exit-Lock aktif\n";
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavrosel::demo;
    // 0 asks for any free port; after binding, this holds the port that is actually in use.
    int port = 0;
    // Options are only collected here, because the kind of server depends on them and DemoState is
    // filled later. That lets options come in any order.
    struct {
        bool offer_update = false;
        bool slow_download = false;
        bool untrusted_tls = false;
        bool log_requests = false;
        bool exit_lock = false;
        int proctor_port = -1; // -1: no proctor simulator
        std::string tls_cert;
        std::string tls_key;
        std::string installer;
        std::string offered_name = "1.0.2";
        unsigned offered_code = 102;
        std::vector<FaultRule> faults;
        std::chrono::milliseconds fault_delay{1000};
    } state_options;
    // Options recognised early end in continue, so whatever reaches the bottom of the loop is a
    // port option or an error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage();
            return 0;
        }
        if (arg == "--offer-update") {
            state_options.offer_update = true;
            continue;
        }
        if (arg == "--slow-download") {
            state_options.slow_download = true;
            continue;
        }
        if (arg == "--untrusted-tls") {
            state_options.untrusted_tls = true;
            continue;
        }
        if (arg == "--log-requests") {
            state_options.log_requests = true;
            continue;
        }
        if (arg == "--exit-lock") {
            state_options.exit_lock = true;
            continue;
        }
        // An option that needs a value but stands last fails the i + 1 test, falls through and is
        // reported as an unknown argument.
        if ((arg == "--tls-cert" || arg == "--tls-key" || arg == "--installer") && i + 1 < argc) {
            std::string& target = arg == "--tls-cert"  ? state_options.tls_cert
                                  : arg == "--tls-key" ? state_options.tls_key
                                                       : state_options.installer;
            // The increment consumes the value, so the loop does not read it as an option of its
            // own.
            target = argv[++i];
            continue;
        }
        if (arg == "--offer-version" && i + 1 < argc) {
            const std::string version = argv[++i];
            const size_t colon = version.find(':');
            // "1.0.2:102" splits at index 5 into the name "1.0.2" and the code "102". Without a
            // colon the code stays empty and is refused below.
            const std::string code =
                colon == std::string::npos ? std::string() : version.substr(colon + 1);
            // Nine digits give at most 999999999, which fits a 32-bit unsigned, so stoul cannot
            // throw and the cast loses nothing. A colon at index 0 would mean an empty name.
            if (colon == 0 || code.empty() || code.size() > 9 ||
                code.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << "Versi tidak valid: " << version << " (contoh 1.0.2:102)\n";
                return 2;
            }
            state_options.offered_name = version.substr(0, colon);
            state_options.offered_code = static_cast<unsigned>(std::stoul(code));
            continue;
        }
        if (arg == "--fault" && i + 1 < argc) {
            const std::string fault_arg = argv[++i];
            const size_t at = fault_arg.find('@');
            FaultRule rule;
            // "hang@/api" gives the kind "hang" and the prefix "/api". Without '@', substr takes
            // the whole argument as the kind.
            if (!parse_fault(fault_arg.substr(0, at), rule.fault)) {
                std::cerr << "Jenis gangguan tidak dikenal: " << fault_arg << "\n";
                print_usage();
                return 2;
            }
            rule.path_prefix = at == std::string::npos ? "" : fault_arg.substr(at + 1);
            // The delay is not set yet, because --fault-delay-ms may still follow on the command
            // line.
            state_options.faults.push_back(rule);
            continue;
        }
        if (arg == "--fault-delay-ms" && i + 1 < argc) {
            const std::string delay = argv[++i];
            // Seven digits cap the delay at 9999999 ms, a little under three hours, and keep stoul
            // from overflowing.
            if (delay.empty() || delay.size() > 7 ||
                delay.find_first_not_of("0123456789") != std::string::npos) {
                std::cerr << "Jeda tidak valid: " << delay << "\n";
                return 2;
            }
            state_options.fault_delay = std::chrono::milliseconds(std::stoul(delay));
            continue;
        }
        std::string value;
        const bool proctor = arg == "--proctor-port";
        if ((arg == "--port" || proctor) && i + 1 < argc) {
            value = argv[++i];
        } else if (arg.rfind("--port=", 0) == 0) {
            // Only --port also has the joined form: "--port=8080" loses its first 7 characters and
            // leaves "8080".
            value = arg.substr(7);
        } else {
            std::cerr << "Argumen tidak dikenal: " << arg << "\n";
            print_usage();
            return 2;
        }
        // The order of the tests matters: stoi runs only on one to five digits, so it cannot
        // throw, and values such as 70000 are then refused by the range test.
        if (value.empty() || value.size() > 5 ||
            value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(value) > 65535) {
            std::cerr << "Port tidak valid: " << value << " (harus 0 sampai 65535)\n";
            return 2;
        }
        (proctor ? state_options.proctor_port : port) = std::stoi(value);
    }

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server cleanly.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must run before any thread is created, since new threads inherit the mask. A thread with
    // these signals unblocked could take one by its default action and end the process before
    // sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::unique_ptr<httplib::Server> serving;
    // One of the two options is enough to enter the branch, so that half a pair is refused instead
    // of falling back to plain HTTP.
    const bool given_tls = !state_options.tls_cert.empty() || !state_options.tls_key.empty();
    if (given_tls) {
        if (state_options.untrusted_tls || state_options.tls_cert.empty() ||
            state_options.tls_key.empty()) {
            std::cerr << "--tls-cert dan --tls-key harus diberikan bersama, tanpa "
                         "--untrusted-tls\n";
            return 2;
        }
        serving = make_tls_server(state_options.tls_cert, state_options.tls_key);
        if (!serving) {
            std::cerr << "Sertifikat atau kunci TLS tidak dapat dipakai: " << state_options.tls_cert
                      << ", " << state_options.tls_key << "\n";
            return 1;
        }
    } else if (state_options.untrusted_tls) {
        serving = make_untrusted_tls_server();
        if (!serving) {
            std::cerr << "Gagal membuat sertifikat TLS uji\n";
            return 1;
        }
    } else {
        serving = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *serving;
    // 8 MiB, or 8388608 bytes; httplib refuses larger request bodies.
    server.set_payload_max_length(std::size_t{8} * 1024 * 1024);
    // Route handlers keep a reference to this object, so it has to outlive the serving of both
    // servers.
    DemoState state;
    state.offer_update = state_options.offer_update;
    state.slow_download = state_options.slow_download;
    state.offered_version_name = state_options.offered_name;
    state.offered_version_code = state_options.offered_code;
    state.proctor_exit_lock = state_options.exit_lock;
    if (!state_options.installer.empty()) {
        std::ifstream in(state_options.installer, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Reading through rdbuf leaves the state of the file stream untouched: !in catches a file
        // that did not open, and the second test one that gave no bytes.
        if (!in || bytes.str().empty()) {
            std::cerr << "Installer tidak dapat dibaca: " << state_options.installer << "\n";
            return 1;
        }
        state.installer = std::make_shared<const std::string>(std::move(bytes).str());
    }
    // The single delay is applied to every rule after parsing, so "--fault hang --fault-delay-ms
    // 200" and the reverse order give the same result.
    for (FaultRule rule : state_options.faults) {
        rule.delay = state_options.fault_delay;
        state.faults.push_back(rule);
    }
    register_fault_routes(server, state);
    register_support_routes(server, state);
    register_entry_routes(server, state);
    register_gform_routes(server, state);
    register_update_routes(server, state);
    register_cbt_routes(server, state);
    register_proctor_routes(server, state);
    if (state_options.log_requests) {
        // What a client asked for, one line each, so that a test of a client it cannot look
        // into (the Windows build under wine) can see how far it got.
        server.set_logger([](const httplib::Request& req, const httplib::Response&) {
            // The query is rebuilt from the decoded parameters, which httplib keeps sorted by
            // name: a request for /x?b=2&a=1 is printed as /x?a=1&b=2. Don't expect the exact
            // bytes the client sent.
            std::string target = req.path;
            std::string query;
            for (const auto& [key, value] : req.params) {
                query += query.empty() ? "?" : "&";
                query += key;
                query += "=";
                query += value;
            }
            // endl flushes each line, so a test reading through a pipe sees the request at once.
            std::cout << "REQUEST " << req.method << " " << target << query << std::endl;
        });
    }
    // An exception that escapes a route handler becomes a JSON answer with status 500.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                    const std::exception_ptr&) {
        send_json(res, {{"success", false}, {"message", "Kesalahan internal server demo."}}, 500);
    });

    if (port == 0) {
        // Returns the port the system chose, or a negative value on failure.
        port = server.bind_to_any_port("127.0.0.1");
        if (port < 0) {
            std::cerr << "Gagal membuka port di 127.0.0.1\n";
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        std::cerr << "Gagal membuka port " << port << " di 127.0.0.1 (sudah dipakai?)\n";
        return 1;
    }
    // Set after binding, when port 0 has been replaced by the real number, and before listening,
    // because handlers read it without a lock. The form routes take their scheme from it, and the
    // whole origin when a request has no Host header.
    if (given_tls) {
        state.origin = "https://localhost:" + std::to_string(port);
    } else {
        state.origin = std::string(state_options.untrusted_tls ? "https" : "http") +
                       "://127.0.0.1:" + std::to_string(port);
    }
    // The proctor's PC, plain HTTP as the client asks it; said before the origin, so that a
    // script that waits for the origin knows the outcome. A port that is taken (another demo
    // runs) leaves the demo without it: said, not fatal.
    httplib::Server proctor_server;
    // Stays without a running thread unless the simulator is asked for and its port is bound.
    std::thread proctor_thread;
    if (state_options.proctor_port >= 0) {
        register_proctor_endpoint(proctor_server, state);
        int bound = state_options.proctor_port;
        if (bound == 0) {
            bound = proctor_server.bind_to_any_port("127.0.0.1");
        } else if (!proctor_server.bind_to_port("127.0.0.1", bound)) {
            // The same failure mark that bind_to_any_port gives, so one test below covers both
            // ways of binding.
            bound = -1;
        }
        if (bound < 0) {
            std::cerr << "Simulator pengawas tidak dapat membuka port "
                      << state_options.proctor_port
                      << " di 127.0.0.1 (sudah dipakai?); Exit-Lock tidak dapat dicoba.\n";
        } else {
            std::cout << "PROCTOR_PORT=" << bound << std::endl;
            // listen_after_bind blocks until the server is stopped, so the simulator needs a
            // thread beside the main server.
            proctor_thread = std::thread([&proctor_server] { proctor_server.listen_after_bind(); });
        }
    }

    // The port is already bound here, so a client that connects as soon as it reads this line
    // waits in the socket's queue until accepting starts below.
    std::cout << "PORT=" << port << "\nORIGIN=" << state.origin << std::endl;

    std::thread stopper([&server, &state, &proctor_server, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        // The main listen call waits for its workers before it returns, so a request still held by
        // a fault such as hang would delay the exit. Faults are therefore released before the
        // servers stop.
        release_faults(state);
        server.stop();
        proctor_server.stop();
    });
    // Blocks the main thread until the stopper calls stop, or until listening fails.
    const bool listened = server.listen_after_bind();
    // listen ended by itself (an error): wake the stopper so that it can be joined.
    if (!listened) {
        // The signal is blocked in every thread, so it does not end the process but stays pending
        // until the stopper's sigwait takes it.
        kill(getpid(), SIGTERM);
    }
    stopper.join();
    // Joined after the stopper, which is what ends the simulator's listening. The test is needed
    // because joining a thread that was never started throws, while destroying a joinable one
    // terminates the program.
    if (proctor_thread.joinable()) {
        proctor_thread.join();
    }
    return listened ? 0 : 1;
}
