// Test helpers for the host's file work: a temporary folder removed with its
// contents, whole-file reads and writes, the host probe program, and (from
// child_process.h) running a program as a child with its own working
// directory and environment, its output captured and a time limit.
#pragma once

#include "support/child_process.h" // ChildRun, ChildOptions, run_child

#include <set>
#include <string>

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
// The names in a folder, without those starting with ".".
std::set<std::string> folder_entries(const std::string &path);
// The program's temporaries in a folder (".<name>.tmp-XXXXXX", which
// folder_entries leaves out), each as the name of the file it was made for.
std::multiset<std::string> temporaries_in(const std::string &path);

// Copies the file `from` to `to` (replaced when it exists) and makes the copy
// executable: how a test puts a program into a folder of its own. The kernel
// copies the bytes; read into the test's memory, a program of tens of MiB
// costs seconds under the address sanitizer.
void copy_program(const std::string &from, const std::string &to);

// Path of the host probe program built beside the tests, and a copy of it
// named `name` in `folder` (made executable).
std::string host_probe_path();
std::string copy_host_probe(const std::string &folder, const std::string &name);
