// Test helpers for the host's file work: a temporary folder removed with its
// contents, whole-file reads and writes, and running a program as a child with
// its own working directory and environment, its output captured and a time
// limit that ends it rather than let a test wait forever.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void write_text_file(const std::string &path, const std::string &text);
std::string read_text_file(const std::string &path);
bool file_exists(const std::string &path);

struct ChildRun {
    int exit_code = -1; // -1 when the child did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out, err;
};

struct ChildOptions {
    std::string program;                                  // empty: argv[0]
    std::string cwd;                                      // empty: inherit
    std::vector<std::pair<std::string, std::string>> set; // variables to set
    std::vector<std::string> unset;                       // variables to remove
    bool as_nobody = false; // drop root to uid/gid 65534 before starting
    int time_limit_seconds = 30;
};

ChildRun run_child(const std::vector<std::string> &argv, const ChildOptions &options);

// Path of the host probe program built beside the tests, and a copy of it
// named `name` in `folder` (made executable).
std::string host_probe_path();
std::string copy_host_probe(const std::string &folder, const std::string &name);
