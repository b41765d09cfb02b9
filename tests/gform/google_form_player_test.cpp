/*
 * Drives the form player without a window: a test opens a state from an in-memory model, passes it
 * action flags through apply_player_actions, then checks both the changed state and the returned
 * effects. The state carries over from call to call, so the order of the actions within a test
 * matters. Sending takes two steps, a submit that opens the confirmation and a confirmed that
 * checks the answers and hands out the fields. The answer helpers are tested apart from this, on a
 * bare answers map.
 */
#include <gtest/gtest.h>

#include "gform/google_form_player.h"

namespace tavrosel::gform {
namespace {

using json::Json;

// Items 0 to 3 lie in sections 0, 1, 1 and 2, and only item 1, "Nama", is required. The tests
// below name items by these indexes, so adding or reordering items here changes their expected
// values.
GoogleFormModel three_sections() {
    GoogleFormModel m;
    m.title = "Ujian IPA";
    m.action_url = "https://docs.google.com/forms/d/e/ipa/formResponse";
    m.sections = {{"Ujian IPA", "", 0}, {"Identitas", "", 1}, {"Soal", "", 2}};
    auto add = [&](const char* entry, const char* title, GoogleFormItemKind kind, bool required,
                   std::uint32_t section) {
        GoogleFormItem i;
        i.entry_name = entry;
        i.title = title;
        i.kind = std::move(kind);
        i.required = required;
        i.section = section;
        m.items.push_back(std::move(i));
    };
    add("entry.1", "Catatan", Paragraph{}, false, 0);
    add("entry.2", "Nama", ShortAnswer{}, true, 1);
    add("entry.3", "Kelas", Dropdown{}, false, 1);
    add("entry.4", "Hobi", Checkboxes{}, false, 2);
    return m;
}

TEST(GoogleFormPlayerTest, SectionNavigation) {
    auto state = open_google_form_player(three_sections(), std::nullopt);
    // The title alone is shared by many forms: the address is part of the key.
    EXPECT_EQ(state.draft_key,
              "gform_Ujian IPA_https://docs.google.com/forms/d/e/ipa/formResponse");
    // The badge counts sections from 1 while current_section counts from 0; items holds indexes
    // into the whole model, not positions within the section.
    struct Step {
        const char* badge;
        bool previous;
        bool next;
        std::vector<size_t> items;
    };
    const Step steps[] = {
        {"Bagian 1/3: Ujian IPA", false, true, {0}},
        {"Bagian 2/3: Identitas", true, true, {1, 2}},
        {"Bagian 3/3: Soal", true, false, {3}},
    };
    // Checks come before the move, so the third pass asks for a next section while the last one is
    // shown. Three requests therefore make two moves, 0 to 1 to 2.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.badge);
        EXPECT_EQ(section_badge(state), s.badge);
        EXPECT_EQ(has_previous_section(state), s.previous);
        EXPECT_EQ(has_next_section(state), s.next);
        EXPECT_EQ(visible_items(state), s.items);
        (void)apply_player_actions(state, {.next_section = true});
    }
    // Past the last section nothing moves; going back checks nothing.
    EXPECT_EQ(state.current_section, 2u);
    (void)apply_player_actions(state, {.previous_section = true});
    EXPECT_EQ(state.current_section, 1u);

    GoogleFormModel single = three_sections();
    // Only the section list shrinks; the items keep their old section numbers, which the
    // navigation checks here do not look at.
    single.sections.resize(1);
    auto one = open_google_form_player(single, std::nullopt);
    EXPECT_EQ(section_badge(one), std::nullopt);
    EXPECT_FALSE(has_previous_section(one));
    EXPECT_FALSE(has_next_section(one));
}

TEST(GoogleFormPlayerTest, ControlsStoreAnswers) {
    GoogleFormAnswers a;
    toggle_tick(a, "entry.4", "A");
    toggle_tick(a, "entry.4", "C");
    // Ticks are kept in the order they were made, so "B" lands after "C" rather than being sorted
    // in.
    toggle_tick(a, "entry.4", "B");
    EXPECT_EQ(a["entry.4"], Json::array({"A", "C", "B"}));
    toggle_tick(a, "entry.4", "C");
    EXPECT_EQ(a["entry.4"], Json::array({"A", "B"}));
    // Every equal entry goes, other values stay.
    a["entry.4"] = Json::array({"A", 3, "A", "B"});
    EXPECT_TRUE(is_ticked(a, "entry.4", "A"));
    toggle_tick(a, "entry.4", "A");
    EXPECT_EQ(a["entry.4"], Json::array({3, "B"}));
    // A value of the wrong type is no ticks.
    a["entry.5"] = Json("A");
    EXPECT_FALSE(is_ticked(a, "entry.5", "A"));
    // The plain string is replaced by a fresh array holding the tick. Had it counted as a tick,
    // this toggle would have removed "A" instead.
    toggle_tick(a, "entry.5", "A");
    EXPECT_EQ(a["entry.5"], Json::array({"A"}));

    // No answer and an answer that is not text both fall back to the placeholder.
    EXPECT_EQ(dropdown_label(a, "entry.3"), "-- Pilih --");
    a["entry.3"] = Json(7);
    EXPECT_EQ(dropdown_label(a, "entry.3"), "-- Pilih --");
    store_text(a, "entry.3", "XI IPA 2");
    EXPECT_EQ(dropdown_label(a, "entry.3"), "XI IPA 2");
    store_text(a, "entry.2", "  Budi ");
    // Text is stored as typed, outer spaces included, so an edit in progress is not altered.
    EXPECT_EQ(stored_text(a, "entry.2"), "  Budi ");
    EXPECT_EQ(unsupported_line(Unsupported{"Unggah File"}),
              "Tipe 'Unggah File' tidak didukung tanpa browser.");
    // A type number's label already says "Tipe".
    EXPECT_EQ(unsupported_line(Unsupported{"Tipe #9"}), "Tipe #9 tidak didukung tanpa browser.");
}

TEST(GoogleFormPlayerTest, MissingRequiredOnEarlierSectionRefusesInPlace) {
    auto state = open_google_form_player(three_sections(), std::nullopt);
    // Jumps straight to the last section, past the unanswered "Nama" in section 1.
    state.current_section = 2;
    auto effects = apply_player_actions(state, {.submit = true});
    // Submit only opens the confirmation, even with a required answer missing; the check waits for
    // confirmed.
    EXPECT_TRUE(state.confirm_open);
    EXPECT_FALSE(effects.submission.has_value());
    effects = apply_player_actions(state, {.confirmed = true});
    EXPECT_FALSE(effects.submission.has_value());
    EXPECT_EQ(state.status_text, "Pertanyaan wajib belum diisi: Nama");
    EXPECT_FALSE(state.confirm_open);
    EXPECT_FALSE(state.submitting);
    // The refusal names the missing question but does not move the user to its section.
    EXPECT_EQ(state.current_section, 2u);
}

// A refusal marks every item it counts, in any section; the column goes to the first marked item
// of the section shown, or keeps its buttons when that section has none. Sections open at the top.
TEST(GoogleFormPlayerTest, RefusalMarksItemsAndSectionsOpenAtTheTop) {
    GoogleFormModel model = three_sections();
    // With a second required item in another section, one refusal has to count both.
    model.items[3].required = true; // "Hobi", section 3
    auto state = open_google_form_player(model, std::nullopt);
    EXPECT_EQ(state.scroll, FormScroll::Top);
    (void)apply_player_actions(state, {.scrolled = true});
    // The scrolled flag reports that the pending scroll was carried out, which resets the request
    // to Stay.
    EXPECT_EQ(state.scroll, FormScroll::Stay);
    (void)apply_player_actions(state, {.next_section = true});
    EXPECT_EQ(state.scroll, FormScroll::Top);
    (void)apply_player_actions(state, {.next_section = true, .scrolled = true});
    // A section change and scrolled arrived in one call. The new section's Top must survive, or it
    // would open at the old offset.
    EXPECT_EQ(state.scroll, FormScroll::Top);

    (void)apply_player_actions(state, {.submit = true, .scrolled = true});
    (void)apply_player_actions(state, {.confirmed = true});
    EXPECT_EQ(state.status_text, "Pertanyaan wajib belum diisi: Nama, Hobi");
    EXPECT_EQ(state.marked_items, (std::vector<size_t>{1, 3}));
    EXPECT_EQ(state.scroll, FormScroll::FirstMarked);
    // Item 1 is marked too, but it belongs to section 1; section 2 is shown, so the answer is 3.
    EXPECT_EQ(first_marked_in_section(state), 3u);

    // Only an answer that counts takes a mark away: a blank name does not.
    (void)apply_player_actions(state, {.edits = {{"entry.2", "  ", false}}});
    EXPECT_TRUE(is_marked(state, 1));
    (void)apply_player_actions(state, {.edits = {{"entry.4", "Membaca", true}}});
    // The tick answers "Hobi" and takes away its mark alone; "Nama" stays marked though its
    // section is not shown.
    EXPECT_EQ(state.marked_items, (std::vector<size_t>{1}));
    EXPECT_EQ(first_marked_in_section(state), std::nullopt);
    (void)apply_player_actions(state, {.previous_section = true});
    EXPECT_EQ(state.scroll, FormScroll::Top);
    EXPECT_EQ(first_marked_in_section(state), 1u);
    (void)apply_player_actions(state, {.edits = {{"entry.2", "Budi", false}}});
    EXPECT_TRUE(state.marked_items.empty());

    // A failed submission keeps the buttons where they were: its text appears above them.
    submission_failed(state, "Gagal mengirim Google Form: timeout");
    EXPECT_EQ(state.scroll, FormScroll::KeepButtons);
}

TEST(GoogleFormPlayerTest, ConfirmedSubmissionRunsOnce) {
    // "Nama" is the only required item, so this draft is enough for the confirmation to pass.
    GoogleFormAnswers draft{{"entry.2", Json("Budi")}};
    auto state = open_google_form_player(three_sections(), draft);
    EXPECT_EQ(state.answers, draft);
    state.status_text = "kegagalan lama";
    (void)apply_player_actions(state, {.submit = true});
    // An edit and the confirmation in the same call must give both effects, the draft save and the
    // submission.
    auto effects = apply_player_actions(state, {.changed = true, .confirmed = true});
    EXPECT_TRUE(effects.save_draft);
    EXPECT_TRUE(state.draft_save.unsaved());
    ASSERT_TRUE(effects.submission.has_value());
    // "Catatan" comes first in the form but has no answer and posts no field, so "Nama" leads.
    EXPECT_EQ(effects.submission->front(),
              (std::pair<std::string, std::string>{"entry.2", "Budi"}));
    EXPECT_TRUE(state.submitting);
    EXPECT_FALSE(state.confirm_open);
    // An accepted confirmation clears the message left by an earlier failure.
    EXPECT_EQ(state.status_text, "");

    // Reopened while the task runs: only "Batal", and a stray confirmation posts nothing.
    (void)apply_player_actions(state, {.submit = true});
    EXPECT_FALSE(offers_confirm_button(state));
    effects = apply_player_actions(state, {.confirmed = true});
    EXPECT_FALSE(effects.submission.has_value());
    (void)apply_player_actions(state, {.cancelled = true});
    EXPECT_FALSE(state.confirm_open);

    submission_failed(state, "Gagal mengirim Google Form: timeout");
    EXPECT_FALSE(state.submitting);
    // Once the failure has cleared submitting, the user can confirm again with the answers still
    // in place.
    EXPECT_TRUE(offers_confirm_button(state));
    EXPECT_EQ(state.status_text, "Gagal mengirim Google Form: timeout — Jawaban juga disimpan di "
                                 "antrean kirim ulang otomatis.");
    EXPECT_EQ(state.answers.at("entry.2"), Json("Budi"));
}

} // namespace
} // namespace tavrosel::gform
