// The mod catalog test fixture (see mod_fixture.h).
#include "support/mod_fixture.h"

#include "mods/mod_catalog_internal.h"
#include "runtime/tier2_capture.h"

#include <stdlib.h>

void ModCatalogTest::SetUp() {
    // Clears the tier2 variables and points the coverage folder at this test's temporary folder,
    // so the outer environment cannot turn capture on.
    unsetenv("QUARNEL_TIER2_CAPTURE");
    unsetenv("QUARNEL_TIER2");
    setenv("QUARNEL_COVERAGE_DIR", coverage.path().c_str(), 1);
    tier2_capture_configure(0, -1, -1);
    tier2_capture_set_selection(0);
}

void ModCatalogTest::TearDown() {
    tier2_capture_configure(0, -1, -1);
    tier2_capture_set_selection(0);
    // Resets the process-wide Quarnel runtime to a default one so the next test starts from a
    // closed catalog.
    Quarnel::state() = Quarnel::Runtime();
    unsetenv("QUARNEL_COVERAGE_DIR");
}
