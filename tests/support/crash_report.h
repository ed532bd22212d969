// Reads a crash report the way its readers do: Python's json module parses
// it (tests/support/check_report.py) and the values come back flat, keyed by
// their path ("seh.access", "breadcrumbs.events.3.msg"), as JSON text.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ReportView {
    bool valid = false;
    std::string error;                         // the parser's message when not valid
    std::map<std::string, std::string> values; // path -> JSON text
    // The value at `path` as JSON text; "<missing>" when there is none.
    std::string at(const std::string &path) const;
    // The keys of the object at `path` ("" for the top level), in file order.
    std::vector<std::string> keys(const std::string &path = "") const;
};

ReportView read_report(const std::string &path);
