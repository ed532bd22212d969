// The PlayStation's pad spec and its forwarding operations (see
// vxl_psx_pad_binds.h).
#include "launcher/binds/vxl_psx_pad_binds.h"

#include "launcher/binds/vxl_pad_module.h"

namespace {

// The file key of each button, indexed by the button number that label, set and reset take; this
// order is also the order of kPsxPadDefaults, so entry n of both tables describes the same button.
const char *const kPsxPadKeyName[kPsxPadButtons] = {
    "up",    "down",    "left",    "right",    "triangle", "circle",  "cross",   "square",
    "l1",    "l2",      "r1",      "r2",       "l3",       "r3",      "start",   "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right"};

// Directions, face buttons, shoulders and triggers, stick clicks, start,
// select, then the two sticks.
const char *const kPsxPadDefaults[kPsxPadButtons] = {"dpup",
                                                     "dpdown",
                                                     "dpleft",
                                                     "dpright",
                                                     "y",
                                                     "b",
                                                     "a",
                                                     "x",
                                                     "leftshoulder",
                                                     "lefttrigger",
                                                     "rightshoulder",
                                                     "righttrigger",
                                                     "leftstick",
                                                     "rightstick",
                                                     "start",
                                                     "back",
                                                     "lefty-",
                                                     "lefty+",
                                                     "leftx-",
                                                     "leftx+",
                                                     "righty-",
                                                     "righty+",
                                                     "rightx-",
                                                     "rightx+"}; // right stick

// Line prefixes of the left and right stick keys; a loaded file with no line starting with either
// is rewritten, and the null entry ends the list.
const char *const kPsxMarkers[] = {"ls_", "rs_", nullptr};

// The [controller] section is the PlayStation runtime's; the store keeps it
// as a foreign section.
const char kPsxSeed[] = "; Halvrek input mapping. PSX buttons are active when any listed\n"
                        "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
                        "; [gamepads] lists previously used pads (guid = display name).\n"
                        "\n"
                        "[controller]\n"
                        "enabled = true\n"
                        "device = 0\n"
                        "deadzone = 3277\n"
                        "\n";

} // namespace

// Fields in PadSpec order: a direction run of 4 buttons starting at 0 (up, down, left, right), a
// new pad's deadzone of 10 percent, and a key column 9 wide, one more than the longest keys
// "triangle" and "ls_right" at 8.
const PadSpec kPsxPadSpec = {
    kPsxPadKeyName, kPsxPadDefaults, kPsxPadButtons, 4, 10, 9, kPsxSeed, kPsxMarkers, 0};

// Defines the thirteen vxl_psx_pad_binds_* operations, each passing &kPsxPadSpec; because the
// store keys its tables by that address, every call must use this one object.
VXL_PAD_MODULE_DEFINE(vxl_psx_pad_binds, label, kPsxPadSpec)
