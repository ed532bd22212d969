// Runs the launcher frame loop for a test: see launcher_frame_fixture.h.
#include "support/launcher_frame_fixture.h"

#include "support/host_files.h"
#include "support/xvfb_child.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

std::string LauncherFrameRun::value(const std::string &key) const {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

int LauncherFrameRun::answer() const {
    const std::string text = value("answer");
    // A missing value, or "answer=" with nothing after it, gives -1; non-numeric text gives 0
    // through atoi.
    return text.empty() ? -1 : atoi(text.c_str());
}

namespace {

// The probe copied into `dir`, and the options of its run there.
ChildOptions frame_probe_options(const std::string &dir,
                                 const std::vector<std::pair<std::string, std::string>> &env) {
    // The probe is copied into the folder and its assets are linked before any run starts, so the
    // probe runs from the test's folder.
    copy_program(std::string(CORVATH_BINARY_DIR) + "/tests/corvath_launcher_frame_probe",
                 dir + "/launcher_frame_probe");
    launcher_assets_link(dir);
    ChildOptions options = xvfb_child_options(dir);
    for (const auto &pair : env) options.set.push_back(pair);
    // Nothing of the test's own environment steers the launcher.
    for (const char *name : {"DIZ_SCRIPT", "DIZ_SMOKE_FRAMES", "DIZ_BOOT_TIMING",
                             "PSX_LAUNCHER_BOOT_TIMING", "DIZ_NAV_ALWAYS", "DIZ_FORCE_SCALE"}) {
        // Variables the caller passes in env stay set; every other listed one is removed from the
        // inherited environment.
        bool given = false;
        for (const auto &pair : env) given = given || pair.first == name;
        if (!given) options.unset.push_back(name);
    }
    return options;
}

// Declared here so the run functions below can use it before its definition in the later anonymous
// namespace.
LauncherFrameRun frame_probe_result(const std::string &dir, ChildRun child);

} // namespace

LauncherFrameRun launcher_frame_run(const std::string &dir, const std::vector<std::string> &args,
                                    const std::vector<std::pair<std::string, std::string>> &env) {
    const ChildOptions options = frame_probe_options(dir, env);
    std::vector<std::string> argv = xvfb_run_argv(dir + "/launcher_frame_probe");
    // The folder is always the probe's first argument, followed by the scenario and its arguments.
    argv.push_back(dir);
    argv.insert(argv.end(), args.begin(), args.end());
    return frame_probe_result(dir, run_child(argv, options));
}

LauncherFrameRun launcher_frame_run_x(XSession &x, const std::string &dir,
                                      const std::vector<std::string> &args,
                                      const std::vector<std::pair<std::string, std::string>> &env,
                                      const std::function<void(const XBox &window)> &drive) {
    const ChildOptions options = frame_probe_options(dir, env);
    std::vector<std::string> argv = x.argv(dir + "/launcher_frame_probe");
    argv.push_back(dir);
    argv.insert(argv.end(), args.begin(), args.end());
    // Only a window at least 400 wide counts as the probe's window.
    return frame_probe_result(dir, x_driven_run(x, argv, options, 400, drive));
}

ChildRun x_driven_run(XSession &x, const std::vector<std::string> &argv,
                      const ChildOptions &options, int min_width,
                      const std::function<void(const XBox &window)> &drive) {
    ChildRun run;
    // The child runs on its own thread so this thread can drive it; run is written by that thread
    // and read only after the join.
    std::thread program([&] { run = run_child(argv, options); });
    XBox window;
    // If the connection fails or no wide enough window appears, drive is skipped and join waits
    // for the child to reach its time limit.
    if (x.connect() && x.wait_for_window(&window, 30, min_width)) {
        x.focus(window);
        drive(window);
        // Closing the windows ends the program, which lets the join below return.
        x.close_windows();
    }
    program.join();
    return run;
}

std::vector<uint32_t> x_settled_grab(XSession &x, const XBox &box) {
    std::vector<uint32_t> last;
    // 50 tries at 100 ms apart gives five seconds; two equal, non-empty grabs in a row count as
    // settled.
    for (int i = 0; i < 50; i++) {
        std::vector<uint32_t> now = x.grab(box);
        if (!now.empty() && now == last) return now;
        last = std::move(now);
        usleep(100 * 1000);
    }
    return last;
}

XBox x_page_drawn(XSession &x, const XBox &shown) {
    XBox window = shown;
    // 600 tries at 50 ms apart gives thirty seconds; more than 50 colours counts as drawn.
    // x.window refreshes the box in case the window moved, resized or was replaced.
    for (int i = 0; i < 600 && XSession::colours(x.grab(window)) <= 50; i++) {
        usleep(50 * 1000);
        x.window(&window);
    }
    // The window gets focus even when the wait ran out.
    x.focus(window);
    return window;
}

bool x_escape_closes_dialog(XSession &x, const XBox &shown) {
    const XBox window = x_page_drawn(x, shown);
    // The strip is the left 120 columns, leaving 120 rows at the top and at the bottom; for a
    // 720-row window that is rows y+120 to y+600.
    const XBox beside = {window.x, window.y + 120, 120, window.height - 240, 0};
    // The baseline is taken once the dimmed page has settled, so any later difference follows the
    // Escape.
    const std::vector<uint32_t> dimmed = x_settled_grab(x, beside);
    x.tap("Escape");
    // 100 tries at 50 ms apart gives five seconds; an empty grab never counts as a change.
    for (int i = 0; i < 100; i++) {
        const std::vector<uint32_t> now = x.grab(beside);
        if (!now.empty() && now != dimmed) return true;
        usleep(50 * 1000);
    }
    return false;
}

namespace {

LauncherFrameRun frame_probe_result(const std::string &dir, ChildRun child) {
    LauncherFrameRun run;
    run.child = std::move(child);
    size_t at = 0;
    const std::string &out = run.child.out;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // A last line without a newline still ends at the end of the output.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t equals = line.find('=');
        // Lines starting with "[" are skipped even when they hold '='. The split is at the first
        // '=', so "a=b=c" maps a to "b=c", and a later repeated key overwrites an earlier one.
        if (equals != std::string::npos && line.compare(0, 1, "[") != 0)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
        // Steps past the newline; after the last line, at becomes size+1 and the loop ends.
        at = end + 1;
    }
    const std::string bytes =
        file_exists(dir + "/model.bin") ? read_text_file(dir + "/model.bin") : std::string();
    // Only a file of exactly sizeof(LauncherModel) bytes is copied into a model; any other size,
    // or no file, leaves model null.
    if (bytes.size() == sizeof(LauncherModel)) {
        run.model = std::make_unique<LauncherModel>();
        memcpy(static_cast<void *>(run.model.get()), bytes.data(), bytes.size());
    }
    return run;
}

} // namespace

bool launcher_assets_link(const std::string &folder) {
    const std::string assets = folder + "/assets";
    // EEXIST is accepted here and for the links, so linking an existing folder again succeeds.
    if (mkdir(assets.c_str(), 0755) != 0 && errno != EEXIST) return false;
    for (const char *kind : {"fonts", "img"}) {
        const std::string target = std::string(CORVATH_BINARY_DIR "/assets/") + kind;
        if (symlink(target.c_str(), (assets + "/" + kind).c_str()) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool launcher_demo_install(const std::string &dir) {
    // Both folders must not exist yet; if making bin fails, work is not attempted.
    if (mkdir((dir + "/bin").c_str(), 0755) != 0 || mkdir((dir + "/work").c_str(), 0755) != 0)
        return false;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        const std::string to = dir + "/bin/" + name;
        copy_program(std::string(CORVATH_BINARY_DIR) + "/" + name, to);
        // copy_program's outcome is checked by whether the copy exists.
        if (!file_exists(to)) return false;
    }
    // The demo's assets are linked under bin, next to the copied program.
    return launcher_assets_link(dir + "/bin");
}
