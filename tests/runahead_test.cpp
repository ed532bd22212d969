// Run-ahead in this game's build: QUARNEL_RUNAHEAD is read as strtol reads
// it and saturated, a positive count is refused with one line and nothing
// else, and the frame count stays 0 with the host running every frame.
#include "presentation/runahead.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

namespace {

TEST(Runahead, SwitchIsRefusedOnceForAPositiveCountAndSilentOtherwise) {
    const struct {
        const char *value, *line;
    } cases[] = {
        {"2", "[runahead] disabled by this game build; ignoring 2 frame(s)\n"},
        {" 3 frames", "[runahead] disabled by this game build; ignoring 3 frame(s)\n"},
        {"99999999999", "[runahead] disabled by this game build; ignoring 2147483647 frame(s)\n"},
        {"0", ""},
        {"-4", ""},
        {"-99999999999", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto &c : cases) {
        if (c.value)
            setenv("QUARNEL_RUNAHEAD", c.value, 1);
        else
            unsetenv("QUARNEL_RUNAHEAD");
        testing::internal::CaptureStderr();
        snes_runahead_configure();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << (c.value ? c.value : "unset");
        EXPECT_EQ(snes_runahead_frames(), 0);
        EXPECT_EQ(snes_runahead_active(), 0);
        EXPECT_EQ(snes_runahead_run_frame(0x80), 0) << "the host runs the frame";
    }
    unsetenv("QUARNEL_RUNAHEAD");
}

} // namespace
