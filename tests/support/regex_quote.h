// Text quoted for the patterns of death and exit tests (EXPECT_EXIT,
// EXPECT_DEATH), so that a line the test expects on standard error matches
// itself and nothing else even when it holds brackets, dots or dollars.
#pragma once

#include <string>

std::string regex_quote(const std::string &text);
