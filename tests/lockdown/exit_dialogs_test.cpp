#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lockdown/exit_dialogs.h"
#include "lockdown/exit_lock.h"
#include "platform/sha256.h"
#include "storage/atomic_file.h"
#include "testing/scoped_env.h"

namespace tavrosel::lockdown {
namespace {

constexpr std::uint64_t NOW = 1'700'000'000'000;
const std::string HASH = platform::sha256_hex("pengawas-B2");

// The kinds of the actions, in order, for compact comparisons.
std::vector<std::string> kinds(const std::vector<ExitAction>& actions) {
    static const char* const NAMES[] = {"CloseDialog", "ShowError",           "WriteOverride",
                                        "KioskOff",    "RemoveActiveSession", "CloseWindow",
                                        "ReturnHome",  "LogActivity"};
    std::vector<std::string> out;
    out.reserve(actions.size());
    for (const auto& a : actions) {
        out.emplace_back(NAMES[a.index()]);
    }
    return out;
}

// The argument says whether the lock is on, and it alone decides whether a password field is
// shown. Texts are compared whole, line breaks included, so any change of wording has to be
// repeated here.
TEST(ExitDialogsTest, FormsFollowTheLock) {
    const auto app_locked = exit_app_dialog_view(true);
    EXPECT_EQ(app_locked.title, "Akses Keluar Dikunci");
    EXPECT_EQ(app_locked.message, "Mode Kunci Ujian (Exit-Lock) sedang diaktifkan oleh "
                                  "Pengawas.\n\nMasukkan sandi darurat pengawas untuk menutup "
                                  "aplikasi:");
    EXPECT_TRUE(app_locked.password_field);
    EXPECT_EQ(app_locked.message_style, MessageStyle::Slate);
    EXPECT_EQ(app_locked.confirm_label, "Keluar");

    const auto app_free = exit_app_dialog_view(false);
    EXPECT_EQ(app_free.title, "Keluar Aplikasi");
    EXPECT_EQ(app_free.message,
              "Apakah Anda yakin ingin keluar dari aplikasi Tavrosel Exam SMKN 1 Pelandra?");
    EXPECT_FALSE(app_free.password_field);
    EXPECT_EQ(app_free.confirm_label, "Keluar");

    // Unlike the app dialog, this one keeps its title in both states and changes its confirm label
    // instead.
    const auto exam_locked = exit_exam_dialog_view(true);
    EXPECT_EQ(exam_locked.title, "Keluar dari Ujian");
    EXPECT_EQ(exam_locked.message, "Mode Exit-Lock Proktor sedang AKTIF. Masukkan sandi darurat "
                                   "pengawas untuk kembali ke Menu Utama:");
    EXPECT_EQ(exam_locked.message_style, MessageStyle::Red);
    EXPECT_TRUE(exam_locked.password_field);
    EXPECT_EQ(exam_locked.confirm_label, "Kembali ke Menu");

    const auto exam_free = exit_exam_dialog_view(false);
    EXPECT_EQ(exam_free.title, "Keluar dari Ujian");
    EXPECT_EQ(exam_free.message, "Kembali ke Menu Utama? Draf jawaban lokal Anda tetap tersimpan.");
    EXPECT_EQ(exam_free.message_style, MessageStyle::Plain);
    EXPECT_FALSE(exam_free.password_field);
    EXPECT_EQ(exam_free.confirm_label, "Ya, Kembali ke Menu");

    for (const auto& v : {app_locked, app_free, exam_locked, exam_free}) {
        EXPECT_EQ(v.cancel_label, "Batal");
    }
}

TEST(ExitDialogsTest, ConfirmActionsTable) {
    using Kinds = std::vector<std::string>;
    // The order counts, because the lists are compared element by element. With the lock on, the
    // right password gives this same list with WriteOverride in front.
    const Kinds app_exit{"CloseDialog", "KioskOff", "RemoveActiveSession", "CloseWindow"};
    struct Case {
        const char* name;
        bool exam_dialog;
        bool locked;
        const char* password;
        Kinds expected;
    };
    // Spaces around the right password are ignored, as the padded entry shows, but a mere
    // beginning of it, "pengawas", is refused. An empty password under the lock is logged and
    // answered like a wrong one.
    const Case cases[] = {
        {"app, free: exits without a password", false, false, "", app_exit},
        {"app, locked, right password",
         false,
         true,
         " pengawas-B2 ",
         {"WriteOverride", "CloseDialog", "KioskOff", "RemoveActiveSession", "CloseWindow"}},
        {"app, locked, wrong password", false, true, "salah", {"LogActivity", "ShowError"}},
        {"app, locked, empty password", false, true, "", {"LogActivity", "ShowError"}},
        {"exam, free: back to the menu", true, false, "", {"ReturnHome"}},
        {"exam, locked, right password",
         true,
         true,
         "pengawas-B2",
         {"WriteOverride", "ReturnHome"}},
        {"exam, locked, wrong password", true, true, "pengawas", {"LogActivity", "ShowError"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so the wrong passwords in the table never add up to the five that
        // start a pause, and the plain error text holds for each of them.
        PasswordAttempts attempts;
        const PasswordCheck check{c.password, HASH, attempts, Clock::Instant{}};
        const auto actions = c.exam_dialog ? confirm_exit_exam(c.locked, check, NOW)
                                           : confirm_exit_app(c.locked, check, NOW);
        EXPECT_EQ(kinds(actions), c.expected);
        for (const auto& a : actions) {
            if (const auto* err = std::get_if<ShowError>(&a)) {
                EXPECT_EQ(err->text, "Sandi darurat salah.");
            }
            if (const auto* ov = std::get_if<WriteOverride>(&a)) {
                EXPECT_EQ(ov->reason, c.exam_dialog ? "emergency_password_zembra"
                                                    : "emergency_app_exit_zembra");
                // The override lasts ten minutes: 600000 ms after the given time. The reason text
                // differs by dialog, so the two exits can be told apart afterwards.
                EXPECT_EQ(ov->override_until_ms, NOW + 600000);
            }
        }
    }
    EXPECT_EQ(kinds(cancel_exit_dialog()), Kinds{"CloseDialog"});
}

// The run of wrong passwords: what each attempt does and what the log says, by time.
TEST(ExitDialogsTest, WrongPasswordRunsPauseAndEnd) {
    using std::chrono::seconds;
    const Clock::Instant t0{};
    struct Step {
        const char* password;
        seconds at;
        const char* shown;  // the error text, or "" when the exit passes
        const char* logged; // the part of the log message to find, or nullptr for no entry
    };
    // The steps build on each other, so their order and times matter. Wrong entries c to g are
    // five in a row; the fifth, at second 4, starts a 30 second pause that ends at second 34. At
    // second 33 one second is left, and at second 34 itself input is accepted again.
    const Step steps[] = {
        {"a", seconds(0), "Sandi darurat salah.", "(percobaan ke-1 berturut-turut)."},
        {"b", seconds(1), "Sandi darurat salah.", "ke-2"},
        // A right one ends the run: the next wrong one is the first again.
        {"pengawas-B2", seconds(2), "", nullptr},
        {"c", seconds(3), "Sandi darurat salah.", "ke-1"},
        {"d", seconds(3), "Sandi darurat salah.", "ke-2"},
        {"e", seconds(3), "Sandi darurat salah.", "ke-3"},
        {"f", seconds(3), "Sandi darurat salah.", "ke-4"},
        {"g", seconds(4),
         "Sandi darurat salah. Terlalu banyak percobaan: coba lagi dalam 30 detik.",
         "ke-5 berturut-turut). Percobaan berikutnya ditolak selama 30 detik."},
        // Paused: neither a wrong nor the right password is checked or logged.
        {"h", seconds(4), "Terlalu banyak sandi salah. Coba lagi dalam 30 detik.", nullptr},
        {"pengawas-B2", seconds(33), "Terlalu banyak sandi salah. Coba lagi dalam 1 detik.",
         nullptr},
        // The pause is over: a fresh run of five.
        {"i", seconds(34), "Sandi darurat salah.", "ke-1"},
        {"pengawas-B2", seconds(35), "", nullptr},
    };
    // Shared by all steps, since the count and the pause must survive from one call to the next.
    PasswordAttempts attempts;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.password) + " at " + std::to_string(s.at.count()));
        // Only the attempt's instant advances; NOW stays fixed, as it plays no part in the pause.
        const auto actions = confirm_exit_app(true, {s.password, HASH, attempts, t0 + s.at}, NOW);
        std::string shown;
        const LogActivity* log = nullptr;
        for (const auto& a : actions) {
            if (const auto* err = std::get_if<ShowError>(&a)) {
                shown = err->text;
            }
            // Keeps the first log entry found; get_if gives null for the other kinds.
            log = log != nullptr ? log : std::get_if<LogActivity>(&a);
        }
        EXPECT_EQ(shown, s.shown);
        // Both must be present or both absent. This also catches an entry written during the
        // pause, where none is expected.
        ASSERT_EQ(log != nullptr, s.logged != nullptr);
        if (log != nullptr) {
            EXPECT_EQ(log->category, "EXIT_PASSWORD_FAIL");
            // A result of 0 from rfind with position 0 means the message starts with this text,
            // which names the dialog used.
            EXPECT_EQ(log->message.rfind("Sandi darurat salah pada dialog Keluar Aplikasi (", 0),
                      0u)
                << log->message;
            EXPECT_NE(log->message.find(s.logged), std::string::npos) << log->message;
        }
    }
}

TEST(ExitDialogsTest, AcceptedExamPasswordLeavesOverrideAndNoSessionFile) {
    testing::IsolatedDirs dirs;
    ASSERT_TRUE(write_active_session("CBT-UTS-1357", NOW - 60000));
    PasswordAttempts attempts;
    // Only the override is acted on, and the exam exit returns no RemoveActiveSession, so the
    // session file has to disappear without a separate action for it.
    for (const auto& a : confirm_exit_exam(true, {"pengawas-B2", HASH, attempts, {}}, NOW)) {
        if (const auto* ov = std::get_if<WriteOverride>(&a)) {
            write_override_until(ov->reason, ov->override_until_ms);
        }
    }
    EXPECT_FALSE(storage::read_file(active_session_path()).has_value());
    // A missing file becomes an empty string and fails the comparison. The end time is NOW plus
    // 600000, 1700000600000.
    EXPECT_EQ(storage::read_file(proctor_override_path()).value_or(""),
              R"({"override_until_ms":1700000600000,"reason":"emergency_password_zembra"})");
}

TEST(ExitDialogsTest, CloseRequestAndLabels) {
    // Under the lock the window stays open and the password dialog appears instead; without it the
    // window closes with no question asked.
    const auto locked = on_close_request(true);
    EXPECT_FALSE(locked.allow_close);
    EXPECT_TRUE(locked.open_exit_app_dialog);
    const auto free = on_close_request(false);
    EXPECT_TRUE(free.allow_close);
    EXPECT_FALSE(free.open_exit_app_dialog);

    EXPECT_EQ(exit_button_lock_label(true), std::optional<std::string>("Exit-Lock"));
    // No label at all, rather than an empty one.
    EXPECT_EQ(exit_button_lock_label(false), std::nullopt);

    // The lock outranks the second flag, which changes the line only while the lock is off.
    EXPECT_EQ(proctor_status_line(true, false), "Proctor Exit-Lock: TERKUNCI");
    EXPECT_EQ(proctor_status_line(true, true), "Proctor Exit-Lock: TERKUNCI");
    EXPECT_EQ(proctor_status_line(false, true), "Proctor Admin: Terhubung (Bebas Keluar)");
    EXPECT_EQ(proctor_status_line(false, false), "Proctor Admin: Tidak aktif");
}

} // namespace
} // namespace tavrosel::lockdown
