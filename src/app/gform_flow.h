#pragma once

// ExamApp glue of the Google Form engine: opening a form address, applying the load and
// submission results, and drawing the player and done screens with their actions. UI thread.

#include <string>

#include "app/exam_app.h"
#include "gform/google_form_task.h"

namespace tavrosel::app {

// Sets the busy text "Memuat & mem-parse Google Form secara native..." and starts the loading
// task for the address unchanged.
void open_google_form(ExamApp& app, const std::string& url);

// Error: toast. Model: the draft "gform_{title}" restored, the player shown, the exam session
// started with the title as its label.
void apply_google_form_load(ExamApp& app, GoogleFormLoadFinished&& event);
// Failure: queued for resending and told in the player. Success: draft deleted, lockdown off,
// the done card.
void apply_google_form_submit(ExamApp& app, GoogleFormSubmitFinished&& event);

// Draws GoogleFormExam or GoogleFormDone, whichever is current, and applies its actions.
void draw_google_form_screens(ExamApp& app);

} // namespace tavrosel::app
