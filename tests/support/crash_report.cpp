// Crash reports read through Python's json module: see crash_report.h.
#include "support/crash_report.h"

#include "support/run_program.h"

#include <sstream>

std::string ReportView::at(const std::string &path) const {
    auto found = values.find(path);
    return found == values.end() ? "<missing>" : found->second;
}

// The list is stored as comma-separated text under "keys" or "keys.<path>"; "a,b" gives two
// entries, and a missing path gives the single entry "<missing>".
std::vector<std::string> ReportView::keys(const std::string &path) const {
    std::vector<std::string> out;
    std::stringstream list(at(path.empty() ? "keys" : "keys." + path));
    std::string key;
    while (std::getline(list, key, ',')) out.push_back(key);
    return out;
}

ReportView read_report(const std::string &path) {
    ReportView view;
    ProgramRun run = run_program(
        {"/usr/bin/python3", CORVATH_SOURCE_DIR "/tests/support/check_report.py", path});
    // A zero exit status from the script marks the report valid.
    view.valid = run.status == 0;
    view.error = run.err;
    std::stringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t equals = line.find('=');
        // Lines are split at the first '=', so values may contain '='; lines without one are
        // skipped, and a repeated path keeps the last value.
        if (equals != std::string::npos)
            view.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return view;
}
