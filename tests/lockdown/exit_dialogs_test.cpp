#include <gtest/gtest.h>

#include "lockdown/exit_dialogs.h"
#include "lockdown/exit_lock.h"
#include "storage/json_store.h"
#include "testing/scoped_env.h"

namespace tavrosel::lockdown {
namespace {

constexpr std::uint64_t NOW = 1'700'000'000'000;
const std::string HASH = sha256_hex("pengawas-B2");

// The kinds of the actions, in order, for compact comparisons.
std::vector<std::string> kinds(const std::vector<ExitAction>& actions) {
    static const char* const NAMES[] = {"CloseDialog", "ShowError",           "WriteOverride",
                                        "KioskOff",    "RemoveActiveSession", "CloseWindow",
                                        "ReturnHome"};
    std::vector<std::string> out;
    for (const auto& a : actions) {
        out.emplace_back(NAMES[a.index()]);
    }
    return out;
}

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
    const Kinds app_exit{"CloseDialog", "KioskOff", "RemoveActiveSession", "CloseWindow"};
    struct Case {
        const char* name;
        bool exam_dialog;
        bool locked;
        const char* password;
        Kinds expected;
    };
    const Case cases[] = {
        {"app, free: exits without a password", false, false, "", app_exit},
        {"app, locked, right password",
         false,
         true,
         " pengawas-B2 ",
         {"WriteOverride", "CloseDialog", "KioskOff", "RemoveActiveSession", "CloseWindow"}},
        {"app, locked, wrong password", false, true, "salah", {"ShowError"}},
        {"app, locked, empty password", false, true, "", {"ShowError"}},
        {"exam, free: back to the menu", true, false, "", {"ReturnHome"}},
        {"exam, locked, right password",
         true,
         true,
         "pengawas-B2",
         {"WriteOverride", "ReturnHome"}},
        {"exam, locked, wrong password", true, true, "pengawas", {"ShowError"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto actions = c.exam_dialog ? confirm_exit_exam(c.locked, c.password, HASH, NOW)
                                           : confirm_exit_app(c.locked, c.password, HASH, NOW);
        EXPECT_EQ(kinds(actions), c.expected);
        for (const auto& a : actions) {
            if (const auto* err = std::get_if<ShowError>(&a)) {
                EXPECT_EQ(err->text, "Sandi darurat salah.");
            }
            if (const auto* ov = std::get_if<WriteOverride>(&a)) {
                EXPECT_EQ(ov->reason, c.exam_dialog ? "emergency_password_zembra"
                                                    : "emergency_app_exit_zembra");
                EXPECT_EQ(ov->override_until_ms, NOW + 600000);
            }
        }
    }
    EXPECT_EQ(kinds(cancel_exit_dialog()), Kinds{"CloseDialog"});
}

TEST(ExitDialogsTest, AcceptedExamPasswordLeavesOverrideAndNoSessionFile) {
    testing::IsolatedDirs dirs;
    ASSERT_TRUE(write_active_session("CBT-UTS-1357", NOW - 60000));
    for (const auto& a : confirm_exit_exam(true, "pengawas-B2", HASH, NOW)) {
        if (const auto* ov = std::get_if<WriteOverride>(&a)) {
            write_override_until(ov->reason, ov->override_until_ms);
        }
    }
    EXPECT_FALSE(storage::read_file(active_session_path()).has_value());
    EXPECT_EQ(storage::read_file(proctor_override_path()).value_or(""),
              R"({"override_until_ms":1700000600000,"reason":"emergency_password_zembra"})");
}

TEST(ExitDialogsTest, CloseRequestAndLabels) {
    const auto locked = on_close_request(true);
    EXPECT_FALSE(locked.allow_close);
    EXPECT_TRUE(locked.open_exit_app_dialog);
    const auto free = on_close_request(false);
    EXPECT_TRUE(free.allow_close);
    EXPECT_FALSE(free.open_exit_app_dialog);

    EXPECT_EQ(exit_button_lock_label(true), std::optional<std::string>("Exit-Lock"));
    EXPECT_EQ(exit_button_lock_label(false), std::nullopt);

    EXPECT_EQ(proctor_status_line(true, false), "Proctor Exit-Lock: TERKUNCI");
    EXPECT_EQ(proctor_status_line(true, true), "Proctor Exit-Lock: TERKUNCI");
    EXPECT_EQ(proctor_status_line(false, true), "Proctor Admin: Terhubung (Bebas Keluar)");
    EXPECT_EQ(proctor_status_line(false, false), "Proctor Admin: Tidak aktif");
}

} // namespace
} // namespace tavrosel::lockdown
