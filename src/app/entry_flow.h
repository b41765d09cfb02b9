#pragma once

// The exam entry in the application: the resolution and hub loading tasks, their results, the
// hub screen and the QR dialog. UI thread only, except the tasks themselves.

#include <string>

#include "app/exam_app.h"
#include "app/task_events.h"

namespace tavrosel::app {

// Starts the resolution task for a trimmed input, with the busy text "Memverifikasi '{input}'...".
void start_resolve(ExamApp& app, const std::string& input);
// Loads the shown hub session again from the server ("↻ Refresh Jadwal" and the top bar's "↻").
void reload_hub(ExamApp& app);
// Reopens the CBT login for the token it shows (the top bar's "↻" on CbtLogin).
void reload_cbt_login(ExamApp& app);

// The hub screen inside the central panel, with its actions applied after drawing.
void draw_hub_panel(ExamApp& app);
// The QR dialog while dialogs.qr.open is set; the file choice and decoding run in this frame.
void draw_qr_dialog(ExamApp& app);

// The results of the two tasks (task_events.cpp routes them here).
void apply_resolve_finished(ExamApp& app, ResolveFinished&& event);
void apply_hub_choose_finished(ExamApp& app, HubChooseFinished&& event);

} // namespace tavrosel::app
