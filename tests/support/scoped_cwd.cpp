// A test's working folder, put back: see scoped_cwd.h.
#include "support/scoped_cwd.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <stdexcept>
#include <string.h>
#include <unistd.h>

ScopedCwd::ScopedCwd(const std::string &dir) {
    char here[PATH_MAX];
    // The current folder is read before leaving it; a path longer than PATH_MAX fails here.
    if (!getcwd(here, sizeof(here)))
        throw std::runtime_error(std::string("cannot read the working folder: ") + strerror(errno));
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot enter the folder \"" + dir + "\": " + strerror(errno));
    // Set only after chdir succeeds. A throwing constructor runs no destructor, so no folder is
    // entered again.
    saved_ = here;
}

ScopedCwd::~ScopedCwd() {
    // Throwing from a destructor during unwinding would end the program, so a failed return is
    // reported as a test failure instead.
    if (chdir(saved_.c_str()) != 0)
        ADD_FAILURE() << "cannot enter the folder \"" << saved_ << "\" again: " << strerror(errno);
}
