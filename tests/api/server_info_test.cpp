#include <gtest/gtest.h>

#include "api/server_info.h"

namespace tavrosel::api {
namespace {

TEST(ServerInfoTest, PingReplies) {
    auto only_server = parse_ping_response(R"({"server": "CBT SMKN 1"})");
    ASSERT_TRUE(only_server.ok());
    EXPECT_EQ(ping_online_text(*only_server), "Online (CBT SMKN 1 • WIB)");

    auto full = parse_ping_response(
        R"({"success": false, "server": "S", "time": "07:30:00 WIB", "x": [1]})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(ping_online_text(*full), "Online (S • 07:30:00 WIB)");

    EXPECT_TRUE(parse_ping_response("{}").ok());
    EXPECT_FALSE(parse_ping_response("<html>404</html>").ok());
    EXPECT_FALSE(parse_ping_response(R"({"server": 5})").ok());
    EXPECT_FALSE(parse_ping_response(R"({"server": "a", "server": "b"})").ok());
}

TEST(ServerInfoTest, StudentsDirectory) {
    auto dir = parse_students_directory(R"({
        "success": true, "total_classes": 2, "total_students": 2,
        "classes": ["X TKJ 1", "XI RPL 2"],
        "students": [
            {"nis": "2101", "nisn": "0061234567", "full_name": "Budi Santoso", "class_name": "X TKJ 1", "jurusan": "TKJ"},
            {"nis": "2102", "full_name": "Siti Aminah", "class_name": "XI RPL 2"}
        ]})");
    ASSERT_TRUE(dir.ok()) << dir.message();
    EXPECT_EQ(dir->classes, (std::vector<std::string>{"X TKJ 1", "XI RPL 2"}));
    ASSERT_EQ(dir->students.size(), 2u);
    EXPECT_EQ(dir->students[1].nisn, "");
    EXPECT_EQ(dir->students[1].full_name, "Siti Aminah");

    // One fault in a nested value is enough to refuse the body; null is not taken as absent,
    // unlike the missing nisn above.
    const char* bad[] = {
        R"({"classes": null})",
        R"({"classes": ["a", 1]})",
        R"({"students": [{"nisn": null}]})",
        R"({"total_students": 1.5})",
        R"({"students": [{"nis": "1", "nis": "2"}]})",
    };
    for (const char* body : bad) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(parse_students_directory(body).ok());
    }
}

} // namespace
} // namespace tavrosel::api
