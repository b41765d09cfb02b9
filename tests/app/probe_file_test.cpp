/*
 * Draws one widget into the shared probe between before_frame and after_frame, then compares the
 * text file that ProbeFile leaves behind.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/probe_file.h"
#include "platform/files.h"
#include "testing/scoped_env.h"
#include "ui/probe.h"

namespace tavrosel::app {
namespace {

using testing::TempDir;

std::string read_text(const std::string& path) {
    std::ifstream in(platform::fs_path(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void draw(const std::string& label) {
    ui::ProbeItem item;
    item.kind = ui::WidgetKind::FilledButton;
    item.label = label;
    item.hover = "tip";
    item.window = "main";
    // The size comes out rounded to the nearest whole number: 110.4 as 110 and 52.6 as 53, where
    // cutting off would give 52.
    item.rect = {10, 20, 110.4f, 52.6f};
    ui::probe()->items.push_back(item);
}

TEST(ProbeFileTest, WritesWhatTheFrameDrewButNothingOfAnExam) {
    TempDir dir;
    const std::string path = dir.file("probe.txt");
    ProbeFile file(path.c_str());
    ASSERT_NE(ui::probe(), nullptr);

    file.before_frame();
    // The newline in the label must become a space, since one item takes one line of the file.
    draw("Unduh &\nPasang");
    file.after_frame(false);
    EXPECT_EQ(read_text(path), "4 10 20 110 53\tmain\tUnduh & Pasang\ttip\n");

    file.before_frame();
    draw("Soal 1: berapa 2 + 2?");
    file.after_frame(true);
    // The exam frame leaves the previous frame's text in place; it neither adds its own item nor
    // empties the file.
    EXPECT_EQ(read_text(path), "4 10 20 110 53\tmain\tUnduh & Pasang\ttip\n");
    EXPECT_FALSE(std::filesystem::exists(platform::fs_path(path + ".part")));
}

TEST(ProbeFileTest, WithoutAPathNothingIsAttached) {
    const ProbeFile file(nullptr);
    EXPECT_EQ(ui::probe(), nullptr);
    const ProbeFile empty("");
    EXPECT_EQ(ui::probe(), nullptr);
}

} // namespace
} // namespace tavrosel::app
