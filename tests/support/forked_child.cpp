// A test body in a forked child: see forked_child.h. The fork and the capture
// of standard error are run_child_function's; the variables are unset and then
// set here, inside the child.
#include "support/forked_child.h"

#include "support/child_process.h"

#include <stdlib.h>

ForkedChild run_forked(const std::vector<std::pair<const char *, const char *>> &env,
                       const std::vector<const char *> &unset, const std::function<int()> &body) {
    ChildOptions options;
    options.time_limit_seconds = 0;
    ChildRun run = run_child_function(options, [&] {
        for (const char *name : unset) unsetenv(name);
        for (const auto &[name, value] : env) setenv(name, value, 1);
        return body();
    });
    return {run.exit_code, std::move(run.err)};
}
