#pragma once

// The results that background tasks send to the UI thread: one plain struct per kind of task,
// gathered in the TaskEvent variant. Each carries the outcome (data, or one ready-to-show error
// message) and whatever the frame needs to apply it.
//
// Adding a kind: declare its struct here, add it to TaskEvent, and write its apply() overload in
// task_events.cpp (the compiler refuses a kind without one). Kinds whose records belong to modules
// that are still being written (update check and download, students directory, agent status,
// resolve, hub choose, CBT index/login/exam load/submit, Google Form load/submit) join the variant
// together with their records.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "api/api_client.h"
#include "api/cbt_records.h"
#include "api/server_info.h"
#include "app/picture_loader.h"
#include "cbt/cbt_login.h"
#include "cbt/cbt_session.h"
#include "common/event_queue.h"
#include "common/result.h"
#include "entry/entry_records.h"
#include "entry/hub_records.h"
#include "gform/google_form_task.h"
#include "support/lab_agent.h"
#include "updater/update_check.h"

namespace tavrosel::app {

// The server ping: on success `text` is the status line, on failure the error message.
struct PingFinished {
    bool failed = false;
    std::string text;
};

// The number of active tokens the server listed; a failed request sends nothing.
struct ActiveTokensFinished {
    std::size_t count = 0;
};

// The students directory: both lists, or the error (which the frame discards).
struct StudentsDirectoryFinished {
    Result<api::StudentsDirectoryResponse> result = Error{""};
};

// A resend run of the retry queue: the items left and an optional message for the user; when the
// run's outcome could not be written into the file, that outcome and the error.
struct RetryFlushFinished {
    std::size_t remaining = 0;
    std::optional<std::string> message;
    std::optional<retry::RetryWriteBack> unwritten;
    std::string write_error;
};

// A problem report: the server's confirmation text or the error.
struct ReportFinished {
    Result<std::string> result = Error{""};
};

// A resolution: the text as it was submitted, and the resolved record or the error.
struct ResolveFinished {
    std::string input;
    Result<entry::ResolveExamResponse> result = Error{""};
};

// A hub session load: the session or the error.
struct HubChooseFinished {
    Result<entry::HubChooseResponse> result = Error{""};
};

// The Google Form load and submission (gform/google_form_task.h).
using gform::GoogleFormLoadFinished;
using gform::GoogleFormSubmitFinished;

// An update check: the reply with its effective verdict, or the error; `manual` when the user
// started it from the home screen (silent checks show nothing).
struct UpdateCheckFinished {
    Result<updater::UpdateCheckResponse> result = Error{""};
    bool manual = false;
};

// The update download: the verified installer's path, or the error, and the offer it was
// verified against.
struct UpdateDownloadFinished {
    Result<std::string> result = Error{""};
    updater::UpdateCheckResponse update;
};

// The lab agent's status; failures already count as not active.
struct AgentStatusFinished {
    support::AgentStatus status;
};

// The bank preview for the CBT login (none when the server knows the token not), or the error.
struct CbtIndexFinished {
    Result<std::optional<api::CbtBankPreview>> result = Error{""};
};

// The CBT login, with the token that was sent (the exam is loaded with it), who logged in, and
// the exam-server client it went to (the exam is loaded from the same server, with its session).
struct CbtLoginFinished {
    std::string token;
    Status result;
    cbt::CbtLoginRequest login;
    std::shared_ptr<const api::ApiClient> server = nullptr;
};

// The exam, the login it followed (the exam belongs to that participant) and the client it was
// loaded with: its submission goes to that server.
struct CbtExamLoadFinished {
    Result<api::CbtExamPayload> result = Error{""};
    cbt::CbtLoginRequest login;
    std::shared_ptr<const api::ApiClient> server = nullptr;
};

// A CBT submission: what was sent (to queue on failure) and the server's answer.
struct CbtSubmitFinished {
    cbt::CbtSubmission submission;
    Result<api::CbtSubmitResult> result = Error{""};
};

using TaskEvent = std::variant<PingFinished, ActiveTokensFinished, RetryFlushFinished,
                               ReportFinished, StudentsDirectoryFinished, ResolveFinished,
                               HubChooseFinished, GoogleFormLoadFinished, GoogleFormSubmitFinished,
                               UpdateCheckFinished, UpdateDownloadFinished, AgentStatusFinished,
                               CbtIndexFinished, CbtLoginFinished, CbtExamLoadFinished,
                               CbtSubmitFinished, PictureFetchFinished, PictureDecodeFinished>;
using TaskSender = EventSender<TaskEvent>;

} // namespace tavrosel::app
