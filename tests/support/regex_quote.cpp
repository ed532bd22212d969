// Pattern quoting for death and exit tests: see regex_quote.h.
#include "support/regex_quote.h"

std::string regex_quote(const std::string &text) {
    std::string quoted;
    for (char c : text) {
        if (std::string("[](){}.*+?^$|\\").find(c) != std::string::npos) quoted += '\\';
        quoted += c;
    }
    return quoted;
}
