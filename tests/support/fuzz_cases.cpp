// The case count of the seeded fuzz tests (see fuzz_cases.h).
#include "support/fuzz_cases.h"

#include <stdlib.h>

int fuzz_case_count(int fallback) {
    const char *text = getenv("CORVATH_FUZZ_CASES");
    int cases = text && *text ? atoi(text) : 0;
    return cases > 0 ? cases : fallback;
}
