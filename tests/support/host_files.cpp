// Temporary folders, file helpers and child processes for the host tests.
#include "support/host_files.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TempDir::TempDir() {
    char pattern[] = "/tmp/corvath_host_XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
    chmod(path_.c_str(), 0755); // reachable for a probe run as nobody
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_text_file(const std::string &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string read_text_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool file_exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

ChildRun run_child(const std::vector<std::string> &argv, const ChildOptions &options) {
    ChildRun run;
    char out_name[] = "/tmp/corvath_child_out_XXXXXX";
    char err_name[] = "/tmp/corvath_child_err_XXXXXX";
    int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
    if (out_fd < 0 || err_fd < 0) return run;
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        for (const auto &entry : options.set) setenv(entry.first.c_str(), entry.second.c_str(), 1);
        for (const std::string &name : options.unset) unsetenv(name.c_str());
        if (options.as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        alarm((unsigned)options.time_limit_seconds); // survives exec: a hung child is ended
        std::vector<char *> args;
        for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(options.program.empty() ? args[0] : options.program.c_str(), args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(out_fd);
    close(err_fd);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = read_text_file(out_name);
    run.err = read_text_file(err_name);
    unlink(out_name);
    unlink(err_name);
    return run;
}

std::string host_probe_path() {
    return std::string(CORVATH_BINARY_DIR) + "/tests/corvath_host_probe";
}

std::string copy_host_probe(const std::string &folder, const std::string &name) {
    std::string target = folder + "/" + name;
    std::filesystem::copy_file(host_probe_path(), target,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(target.c_str(), 0755);
    return target;
}
