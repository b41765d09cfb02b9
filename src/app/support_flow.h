#pragma once

// ExamApp glue of the updater and the support tools: the update check and download tasks, the
// installer hand-over, the lab-agent status, the problem report and the diagnostics window.
// Everything here runs on the UI thread; the tasks it starts copy what they need.

#include <chrono>
#include <optional>
#include <string>

#include "support/lab_agent.h"
#include "updater/update_check.h"
#include "updater/update_install.h"

namespace tavrosel::app {

class ExamApp;

// ---- server probes (two of the five of refresh_server_info) ----
// Sends UpdateCheckFinished with `manual` off; shows nothing.
void start_silent_update_check(ExamApp& app);
// Sends AgentStatusFinished; `settings` name the agent's program file and port.
void start_agent_status(ExamApp& app, const support::LabAgentSettings& settings = {});

// ---- updates ----
// The home screen's update buttons: busy "Memeriksa pembaruan aplikasi...".
void start_manual_update_check(ExamApp& app);
// "Unduh & Pasang" with the known update; does nothing while a download runs or none is known.
// `total_limit` bounds the whole download request (300 seconds in the client).
void start_update_download(ExamApp& app,
                           std::chrono::milliseconds total_limit = updater::DOWNLOAD_TIMEOUT);
// Every frame while the download runs: the busy text with what has arrived.
void show_download_progress(ExamApp& app);
// Why a verified installer may not start now (in an exam, under the exit lock), or nothing.
[[nodiscard]] std::optional<std::string> install_blocked_reason(const ExamApp& app);
// A finished download: installed at once when nothing blocks it; otherwise kept as
// `updates.ready` for the home screen's card to offer later (with a plain toast saying so).
void finish_update_download(ExamApp& app, updater::UpdateCheckResponse update,
                            const std::string& installer_path);
// "Pasang Sekarang": verifies the waiting installer again and installs it, unless something
// blocks it still (error toast) or the file no longer passes (error toast, the update offered
// again).
void install_ready_update(ExamApp& app);
// Starts the verified installer and ends the process, or shows why it could not start.
void install_downloaded_update(ExamApp& app, const std::string& installer_path);

// ---- diagnostics window ----
void draw_diagnostics_window(ExamApp& app);
// "Simpan URL": normalise the draft into base_url, rebuild the ApiClient, save, probe again.
// Refused (error toast) during an exam.
void save_server_address(ExamApp& app);
// "Kirim Laporan ke Server": closes the dialog and starts the report task.
void send_problem_report(ExamApp& app, const std::string& note, const std::string& activity_text);
// "Pasang/Perbaiki Agent".
void repair_lab_agent(ExamApp& app);

} // namespace tavrosel::app
