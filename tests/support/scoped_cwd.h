// The working folder of a test: entered when the guard is made, the folder
// it left entered again when the guard goes out of scope.
#pragma once

#include <string>

class ScopedCwd {
  public:
    // Enters `dir`. When the current folder cannot be read or `dir` cannot be
    // entered it throws, which fails the test (or its SetUp) with a message
    // naming the folder and the reason, the working folder unchanged.
    explicit ScopedCwd(const std::string &dir);
    // Enters the folder left; a test failure when that fails.
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::string saved_;
};
