// Saved and restored environment variables: see scoped_env.h.
#include "support/scoped_env.h"

#include <stdlib.h>

// Values are read at construction; a variable absent then is kept as nullopt, so the destructor
// unsets it instead of setting it to an empty string.
ScopedEnv::ScopedEnv(std::vector<std::string> names) {
    for (std::string &name : names) {
        const char *value = getenv(name.c_str());
        saved_.emplace_back(std::move(name),
                            value ? std::optional<std::string>(value) : std::nullopt);
    }
}

ScopedEnv::~ScopedEnv() {
    for (const auto &[name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}
