// Environment variables a test changes, put back as they were (set to their
// old value, or unset) when the guard goes out of scope.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
  public:
    explicit ScopedEnv(std::vector<std::string> names);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
