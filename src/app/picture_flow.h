#pragma once

// Where the exam screens' pictures come from: the addresses of an opened exam go to the picture
// loader, and the frame hands its downloads and decodes to the runtime.

#include <memory>

#include "api/api_client.h"
#include "cbt/cbt_session.h"
#include "gform/google_form_model.h"

namespace tavrosel::app {

class ExamApp;

// The question and choice pictures of a CBT exam, over the exam server's client (its cookies:
// a school's server may keep the pictures behind the participant's session).
void load_exam_pictures(ExamApp& app, const cbt::CbtSession& session,
                        const std::shared_ptr<const api::ApiClient>& server);
// A Google Form's image items and question pictures, over the forms client.
void load_form_pictures(ExamApp& app, const gform::GoogleFormModel& model);
// Frame step: starts the downloads and the decode that may start now.
void start_picture_tasks(ExamApp& app);

} // namespace tavrosel::app
