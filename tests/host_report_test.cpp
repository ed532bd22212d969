// The crash-report service in-process: the breadcrumb ring as a report shows
// it (parsed by Python's json module), the JSON text escaping with its room
// rule and UTF-8 checking, the fatal member and the preserved crash copy.
#include "host/host_report.h"

#include "support/crash_report.h"
#include "support/forked_child.h"
#include "support/host_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <string>
#include <sys/resource.h>

namespace {

// The shared members wrapped into a small JSON object, parsed.
ReportView dump_shared_members(const TempDir &dir) {
    std::string path = dir.file("members.json");
    FILE *file = fopen(path.c_str(), "w");
    // The opening brace is flushed before SafeText gets the descriptor, since SafeText writes to
    // the descriptor past stdio's buffer; without the flush the brace would land after the
    // members.
    fputs("{\n", file);
    fflush(file);
    // The facts are refreshed before the dump, so the build, os, sdl and modules members have
    // their values.
    host_report_refresh_facts();
    static SafeText text;
    safe_text_begin(&text, fileno(file));
    host_report_dump_json(&text, false);
    // SafeText's bytes are flushed before stdio writes again, which keeps the members ahead of the
    // closing "end" member.
    safe_text_flush(&text);
    fputs("  \"end\": true\n}\n", file);
    fclose(file);
    return read_report(path);
}

// Quotes only, with no escaping: report.at gives string values in their JSON form, and the tests
// spell out any escapes themselves.
std::string json_text(const std::string &text) {
    return "\"" + text + "\"";
}

TEST(HostReport, RingKeepsTheLast160OldestFirst) {
    // Earlier tests in this process have already written breadcrumbs, so the write index is
    // checked relative to this count.
    uint32_t before = host_report_breadcrumb_count();
    for (int i = 0; i < 200; i++) host_report_breadcrumb("crumb %d", i);
    host_report_breadcrumb("%s", std::string(300, 'x').c_str());

    TempDir dir;
    ReportView report = dump_shared_members(dir);
    ASSERT_TRUE(report.valid) << report.error;
    EXPECT_EQ(report.keys(),
              (std::vector<std::string>{"build", "os", "sdl", "modules", "breadcrumbs", "end"}));
    EXPECT_EQ(report.at("breadcrumbs.write_idx"), std::to_string(before + 201));
    // 201 messages were written and the ring holds 160, so the oldest kept is message 41 (201 -
    // 160). That is crumbs 41 to 199, 159 entries, then the long one.
    EXPECT_EQ(report.at("breadcrumbs.events.length"), "160");
    // The newest 160: crumbs 41 to 199, then the long one cut to 191.
    EXPECT_EQ(report.at("breadcrumbs.events.0.msg"), json_text("crumb 41"));
    EXPECT_EQ(report.at("breadcrumbs.events.158.msg"), json_text("crumb 199"));
    EXPECT_EQ(report.at("breadcrumbs.events.159.msg"), json_text(std::string(191, 'x')));
    EXPECT_LE(std::stoul(report.at("breadcrumbs.events.0.t_ms")),
              std::stoul(report.at("breadcrumbs.events.159.t_ms")));
    EXPECT_EQ(report.at("keys.build"), "game,version,pe_timestamp");
    EXPECT_EQ(report.at("os.platform"), json_text("linux"));
    EXPECT_EQ(report.at("keys.sdl"), "compiled,linked,video_driver,audio_driver");
    EXPECT_NE(report.at("modules.length"), "0");
}

TEST(HostReport, MessagesAndFatalErrorSurviveAsJson) {
    host_report_init("Game \"Q\"", nullptr);
    host_report_breadcrumb("path \"C:\\saves\"\nnext\tline\x01 \xFF caf\xC3\xA9");
    // A two-byte character cut after its first byte at the 191-byte limit.
    host_report_breadcrumb("%s\xC3\xA9", std::string(190, 'y').c_str());
    host_report_fatal("disk \"full\"");

    TempDir dir;
    ReportView report = dump_shared_members(dir);
    ASSERT_TRUE(report.valid) << report.error;
    EXPECT_EQ(report.at("build.game"), json_text("Game \\\"Q\\\""));
    EXPECT_EQ(report.at("build.version"), json_text("dev"));
    // The ring may already be full from earlier tests, so events are counted back from the last
    // index.
    int newest = std::stoi(report.at("breadcrumbs.events.length")) - 1;
    auto event = [&](int back) {
        return report.at("breadcrumbs.events." + std::to_string(newest - back) + ".msg");
    };
    // A fatal error is also logged as the newest breadcrumb, with "FATAL: " in front.
    EXPECT_EQ(event(0), json_text("FATAL: disk \\\"full\\\""));
    // (Python reads \u00XX back as the character U+00XX and prints it so.)
    EXPECT_EQ(event(1), json_text(std::string(190, 'y') + "\xC3\x83"));
    EXPECT_EQ(event(2),
              json_text("path \\\"C:\\\\saves\\\"\\nnext\\tline\\u0001 \xC3\xBF caf\xC3\xA9"));
    EXPECT_EQ(report.at("fatal"), json_text("disk \\\"full\\\""));
    EXPECT_EQ(report.keys().back(), "end");
    EXPECT_TRUE(host_report_has_fatal());
}

TEST(HostReport, EscapingCopiesOnlyValidUtf8AndKeepsSevenBytesOfRoom) {
    struct Case {
        const char *in;
        size_t room;
        const char *out;
    } cases[] = {
        {"plain", 64, "plain"},
        {"q\"b\\", 64, "q\\\"b\\\\"},
        {"\n\r\t\x1f", 64, "\\n\\r\\t\\u001f"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 64, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"\xFF\xFE", 64, "\\u00ff\\u00fe"},
        {"\xC0\x80", 64, "\\u00c0\\u0080"},                       // overlong
        {"\xED\xA0\x80", 64, "\\u00ed\\u00a0\\u0080"},            // surrogate
        {"\xF4\x90\x80\x80", 64, "\\u00f4\\u0090\\u0080\\u0080"}, // above U+10FFFF
        {"a\xE2\x82", 64, "a\\u00e2\\u0082"},                     // cut sequence
        {"abcdefgh", 10, "abcd"},                                 // stops once room < 7
        {"\x01\x02", 8, "\\u0001"},
        {"\"x", 7, "\\\""},
        {"abc", 6, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        // Filling with '#' shows whether a terminator was written, and where.
        memset(out, '#', sizeof(out));
        hr_json_escape(c.in, out, c.room);
        EXPECT_STREQ(out, c.out) << c.in << " room " << c.room;
    }
    char out[8] = "#######";
    // A null input still yields an empty, terminated string.
    hr_json_escape(nullptr, out, sizeof(out));
    EXPECT_STREQ(out, "");
}

// A copy that a file-size limit cuts short is removed and not named, so no
// partial report passes for the crash's.
TEST(HostReport, ACrashCopyThatCannotBeWrittenWholeIsNotKept) {
    TempDir dir;
    std::string report = dir.file("report.json");
    write_text_file(report, std::string(20000, 'r'));
    const std::string folder = dir.path();
    // The forked child keeps setrlimit and the ignored SIGXFSZ away from the test process.
    ForkedChild child = run_forked({}, {}, [&] {
        // With SIGXFSZ ignored, a write over the limit fails with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // The 8192-byte limit is well under the 20000-byte report, so the copy is cut short.
        struct rlimit limit = {8192, 8192};
        CHECK_CHILD(setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
        host_report_set_output_directory(folder.c_str());
        const char *copy = host_report_preserve_crash_copy(report.c_str());
        CHECK_CHILD(copy == nullptr, copy ? copy : "");
        return g_child_failures ? 1 : 0;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    for (const std::string &name : folder_entries(folder))
        EXPECT_EQ(name.rfind("crash_report_", 0), std::string::npos) << name;
}

TEST(HostReport, CrashCopyGoesToTheReportFolder) {
    TempDir dir;
    std::string report = dir.file("report.json");
    std::string content(10000, 'r');
    write_text_file(report, content);
    host_report_set_output_directory("");
    // An empty directory setting falls back to ".".
    EXPECT_STREQ(host_report_output_directory(), ".");
    host_report_set_output_directory(dir.path().c_str());
    const char *copy = host_report_preserve_crash_copy(report.c_str());
    ASSERT_NE(copy, nullptr);
    std::string name = copy;
    EXPECT_EQ(name.rfind(dir.path() + "/crash_report_", 0), 0u) << name;
    // The name's length matches the timestamp pattern.
    EXPECT_EQ(name.size(), dir.path().size() + strlen("/crash_report_YYYYMMDD_HHMMSS.json"));
    EXPECT_EQ(read_text_file(name), content);
    // A second copy in the same second gets a name of its own.
    const char *second = host_report_preserve_crash_copy(report.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(std::string(second), name);
    EXPECT_EQ(read_text_file(second), content);
    EXPECT_EQ(read_text_file(name), content);
    EXPECT_EQ(host_report_preserve_crash_copy(dir.file("missing.json").c_str()), nullptr);
    host_report_set_output_directory(dir.file("no/such/folder").c_str());
    EXPECT_EQ(host_report_preserve_crash_copy(report.c_str()), nullptr);
    // The output directory is shared state for the whole process, so it is set back to "." for
    // later tests.
    host_report_set_output_directory(".");
}

} // namespace
