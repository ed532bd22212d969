// Runs the launcher frame loop for a test: see launcher_frame_fixture.h.
#include "support/launcher_frame_fixture.h"

#include "support/host_files.h"
#include "support/xvfb_child.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

std::string LauncherFrameRun::value(const std::string &key) const {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

int LauncherFrameRun::answer() const {
    const std::string text = value("answer");
    return text.empty() ? -1 : atoi(text.c_str());
}

LauncherFrameRun launcher_frame_run(const std::string &dir, const std::vector<std::string> &args,
                                    const std::vector<std::pair<std::string, std::string>> &env) {
    const std::string probe = dir + "/launcher_frame_probe";
    copy_program(std::string(CORVATH_BINARY_DIR) + "/tests/corvath_launcher_frame_probe", probe);
    launcher_assets_link(dir);
    ChildOptions options = xvfb_child_options(dir);
    for (const auto &pair : env) options.set.push_back(pair);
    // Nothing of the test's own environment steers the launcher.
    for (const char *name : {"DIZ_SCRIPT", "DIZ_SMOKE_FRAMES", "DIZ_BOOT_TIMING",
                             "PSX_LAUNCHER_BOOT_TIMING", "DIZ_NAV_ALWAYS", "DIZ_FORCE_SCALE"}) {
        bool given = false;
        for (const auto &pair : env) given = given || pair.first == name;
        if (!given) options.unset.push_back(name);
    }
    std::vector<std::string> argv = xvfb_run_argv(probe);
    argv.push_back(dir);
    argv.insert(argv.end(), args.begin(), args.end());

    LauncherFrameRun run;
    run.child = run_child(argv, options);
    size_t at = 0;
    const std::string &out = run.child.out;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line.compare(0, 1, "[") != 0)
            run.values[line.substr(0, equals)] = line.substr(equals + 1);
        at = end + 1;
    }
    const std::string bytes =
        file_exists(dir + "/model.bin") ? read_text_file(dir + "/model.bin") : std::string();
    if (bytes.size() == sizeof(LauncherModel)) {
        run.model = std::make_unique<LauncherModel>();
        memcpy(static_cast<void *>(run.model.get()), bytes.data(), bytes.size());
    }
    return run;
}

bool launcher_assets_link(const std::string &folder) {
    const std::string assets = folder + "/assets";
    if (mkdir(assets.c_str(), 0755) != 0 && errno != EEXIST) return false;
    for (const char *kind : {"fonts", "img"}) {
        const std::string target = std::string(CORVATH_BINARY_DIR "/assets/") + kind;
        if (symlink(target.c_str(), (assets + "/" + kind).c_str()) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool launcher_demo_install(const std::string &dir) {
    if (mkdir((dir + "/bin").c_str(), 0755) != 0 || mkdir((dir + "/work").c_str(), 0755) != 0)
        return false;
    for (const char *name : {"corvath-demo", "corvath-demo.sfc"}) {
        const std::string to = dir + "/bin/" + name;
        copy_program(std::string(CORVATH_BINARY_DIR) + "/" + name, to);
        if (!file_exists(to)) return false;
    }
    return launcher_assets_link(dir + "/bin");
}
