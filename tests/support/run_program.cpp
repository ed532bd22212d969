// Child processes for tests: see run_program.h. A plain run_child with no
// time limit, the exit status read the way a shell would.
#include "support/run_program.h"

#include "support/child_process.h"

ProgramRun run_program(const std::vector<std::string> &argv) {
    ChildOptions options;
    options.time_limit_seconds = 0;
    ChildRun child = run_child(argv, options);
    ProgramRun run;
    run.status = child.exit_code;
    run.out = std::move(child.out);
    run.err = std::move(child.err);
    return run;
}
