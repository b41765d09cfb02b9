/*
 * Checks the login form's logic without drawing it: the opening state, the request built from the
 * fields, and the student suggestions. A directory of students is filtered by suggestions, and
 * take_suggestion copies the chosen record into the same state that login_request reads.
 */
#include <gtest/gtest.h>

#include "cbt/cbt_login.h"

namespace tavrosel::cbt {
namespace {

// The record begins with NIS and NISN, while this helper takes the name first, so the arguments
// are reordered here.
api::StudentRecord student(std::string name, std::string cls, std::string nisn,
                           std::string nis = "") {
    return {std::move(nis), std::move(nisn), std::move(name), std::move(cls), ""};
}

// Copies the names out so that a result is compared by text and order rather than by pointer.
std::vector<std::string> names(const std::vector<const api::StudentRecord*>& kept) {
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (const auto* s : kept) {
        out.push_back(s->full_name);
    }
    return out;
}

TEST(CbtLoginTest, OpeningTrimsAndUpperCasesTheTokenOnly) {
    const CbtLoginState s = initial_login_state("  uts-mtk-10\t");
    EXPECT_EQ(s.token, "UTS-MTK-10");
    EXPECT_TRUE(s.name.empty() && s.nisn.empty() && s.student_class.empty() && s.error.empty());
    EXPECT_FALSE(s.preview.has_value());
}

TEST(CbtLoginTest, RequiredFieldsAndWhatIsSent) {
    struct Case {
        const char* name;
        CbtLoginState state;
        bool sent;
    };
    // The blank name ends in U+3000, the ideographic space, so trimming that knows only ASCII
    // blanks would let it through. An empty class does not stop the request.
    const Case cases[] = {
        {"all filled", {"uts-1", "", "", " Adi ", " 0091 ", "", {}}, true},
        {"blank token", {"  ", "X TKJ 1", "", "Adi", "0091", "", {}}, false},
        {"blank name", {"UTS-1", "", "", " \u3000", "0091", "", {}}, false},
        {"blank nisn", {"UTS-1", "", "", "Adi", "", "", {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto req = login_request(c.state);
        ASSERT_EQ(req.has_value(), c.sent);
    }
    // The first case has untidy input: "uts-1" is sent in upper case, and the blanks around the
    // name and the NISN are gone.
    const auto req = login_request(cases[0].state);
    EXPECT_EQ(req->token, "UTS-1");
    EXPECT_EQ(req->name, "Adi");
    EXPECT_EQ(req->nisn, "0091");
    EXPECT_EQ(req->student_class, "");
}

TEST(CbtLoginTest, Suggestions) {
    // Indexes 0 to 7 are the numbered students, 8 is ÉLODIE, 9 is Bagus and 10 is Siswa Lain.
    std::vector<api::StudentRecord> dir;
    for (int i = 1; i <= 8; ++i) {
        dir.push_back(
            student("Siswa " + std::to_string(i), "X TKJ 1", "00912" + std::to_string(i)));
    }
    dir.push_back(student("ÉLODIE ÖZTÜRK", "XI RPL 1", "0085401"));
    dir.push_back(student("Bagus Permana", "XI RPL 1", " ", "2324555"));
    dir.push_back(student("Siswa Lain", "x tkj 1", "777"));

    struct Case {
        const char* name;
        const char* cls;
        const char* search;
        std::vector<std::string> expected;
    };
    // Eight students match the first case, but the list stops at six and keeps the directory's
    // order.
    const Case cases[] = {
        {"class without search: first six",
         "X TKJ 1",
         "",
         {"Siswa 1", "Siswa 2", "Siswa 3", "Siswa 4", "Siswa 5", "Siswa 6"}},
        {"lower-case search, Unicode name", "", " élodie öz ", {"ÉLODIE ÖZTÜRK"}},
        {"part of a NISN", "", "854", {"ÉLODIE ÖZTÜRK"}},
        {"NIS of a student without NISN", "", "2324555", {"Bagus Permana"}},
        {"class compared exactly", "x tkj 1", "", {"Siswa Lain"}},
        {"class and search together", "XI RPL 1", "bagus", {"Bagus Permana"}},
        {"no match", "X TKJ 1", "bagus", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names(suggestions(dir, c.cls, c.search)), c.expected);
    }

    // His NISN is a single space, which counts as missing, so the label and the form's NISN field
    // both take the NIS 2324555 instead.
    const api::StudentRecord& bagus = dir[9];
    EXPECT_EQ(suggestion_label(bagus), "Bagus Permana \u2014 XI RPL 1 (2324555)");
    CbtLoginState state;
    state.search = "bag";
    take_suggestion(state, bagus);
    EXPECT_EQ(state.nisn, "2324555");
    EXPECT_EQ(state.student_class, "XI RPL 1");
    EXPECT_EQ(state.name, "Bagus Permana");
    EXPECT_EQ(state.search, "");
}

} // namespace
} // namespace tavrosel::cbt
