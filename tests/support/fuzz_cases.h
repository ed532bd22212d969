// How many cases a seeded fuzz test runs: the test's own default, or the
// number in CORVATH_FUZZ_CASES for a longer local run.
#pragma once

// CORVATH_FUZZ_CASES when it holds a positive number, else `fallback`.
int fuzz_case_count(int fallback);
