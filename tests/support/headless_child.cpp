// Child processes of the headless runner: see headless_child.h.
#include "support/headless_child.h"

#include <gtest/gtest.h>

#include <filesystem>

std::string scratch_path(const std::string &name) {
    // Named after the running test and the call's number within it, so that
    // a death-test child, which runs the test body again, finds the same
    // paths as its parent.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "no_test";
    static std::string serial_test;
    static int serial;
    if (serial_test != test_name) {
        serial_test = test_name;
        serial = 0;
    }
    std::filesystem::path dir = std::filesystem::path(CORVATH_BINARY_DIR) / "test_scratch";
    std::filesystem::create_directories(dir);
    std::string file = test_name + "_" + std::to_string(++serial) + "_" + name;
    std::filesystem::path path = dir / file;
    std::filesystem::remove(path);
    return path.string();
}

HeadlessChild run_headless(const EnvList &env, const std::string &cartridge, int frames,
                           const std::string &wram_path) {
    std::string runner = std::string(CORVATH_BINARY_DIR) + "/tools/corvath_headless";
    bool is_path = cartridge.find('/') != std::string::npos;
    std::string rom =
        is_path ? cartridge : std::string(CORVATH_BINARY_DIR) + "/testroms/" + cartridge + ".sfc";
    HeadlessChild result;
    result.picture = scratch_path(is_path ? "cartridge.ppm" : cartridge + ".ppm");
    std::vector<std::string> argv = {runner, rom, std::to_string(frames), result.picture};
    if (!wram_path.empty()) argv.push_back(wram_path);
    ChildOptions options;
    options.set = env;
    options.time_limit_seconds = 0;
    ChildRun run = run_child(argv, options);
    result.exit_code = run.exit_code;
    result.out = std::move(run.out);
    result.err = std::move(run.err);
    return result;
}
