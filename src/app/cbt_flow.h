#pragma once

// The internal CBT exam inside the application: opening the login, the login and exam-load
// tasks, the exam frame with autosave and submission, the result card, and the resend run of the
// retry queue. UI thread only; the tasks copy what they need and report through the channel.

#include <string>

#include "app/exam_app.h"
#include "app/task_events.h"

namespace tavrosel::app {

// The CBT login screen for `token` (trimmed, ASCII upper case) with empty fields; the bank
// preview is requested when the token is not empty.
void open_cbt_login(ExamApp& app, const std::string& token);

// One resend run of the retry queue, unless one is running or a write of the queue file is still
// waiting to be retried: CBT items go through the CBT submission, Google Form items are posted
// again with their stored fields.
void start_resend_run(ExamApp& app);

// The three CBT screens inside the central panel, each with its actions applied after drawing.
void draw_cbt_login_screen(ExamApp& app);
void draw_cbt_exam_screen(ExamApp& app);
void draw_cbt_result_screen(ExamApp& app);

// The task results.
void apply_cbt_index(ExamApp& app, CbtIndexFinished&& e);
void apply_cbt_login(ExamApp& app, CbtLoginFinished&& e);
void apply_cbt_exam_load(ExamApp& app, CbtExamLoadFinished&& e);
void apply_cbt_submit(ExamApp& app, CbtSubmitFinished&& e);
// The end of a resend run: the count, its message, and the outcome to write again when the run
// could not.
void apply_retry_flush(ExamApp& app, RetryFlushFinished&& e);

} // namespace tavrosel::app
