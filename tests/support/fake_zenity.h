// A fake zenity for tests of the launcher's file requests: an executable
// "zenity" in a bin folder of its own that records each call's arguments
// and answers the calls in turn from a list (an empty answer, or a call
// past the list's end, is a cancel). ScopedPath puts a folder alone on PATH
// for the test's own process.
#pragma once

#include <optional>
#include <string>
#include <vector>

class FakeZenity {
  public:
    // Installs `folder`/bin/zenity; the folder must exist.
    explicit FakeZenity(const std::string &folder);
    const std::string &bin() const { return bin_; }
    // The answers of the next calls, the first for the next call; resets the
    // call count and the record of calls.
    void answer(const std::vector<std::string> &answers);
    // One line per call: every argument after the program in brackets.
    std::vector<std::string> calls() const;

  private:
    std::string folder_, bin_;
};

class ScopedPath {
  public:
    explicit ScopedPath(const std::string &path);
    ~ScopedPath();
    ScopedPath(const ScopedPath &) = delete;
    ScopedPath &operator=(const ScopedPath &) = delete;

  private:
    std::optional<std::string> saved_;
};
