// Child processes of the headless runner: see headless_child.h.
#include "support/headless_child.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    std::string picture = scratch_path(is_path ? "cartridge.ppm" : cartridge + ".ppm");
    std::string out_path = scratch_path("stdout.txt"), err_path = scratch_path("stderr.txt");
    std::string frame_text = std::to_string(frames);
    std::vector<char *> argv = {runner.data(), rom.data(), frame_text.data(), picture.data()};
    std::string wram = wram_path;
    if (!wram.empty()) argv.push_back(wram.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(runner.c_str(), argv.data());
        _exit(127);
    }
    HeadlessChild result;
    result.picture = picture;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    result.out = read_text_file(out_path);
    result.err = read_text_file(err_path);
    return result;
}
