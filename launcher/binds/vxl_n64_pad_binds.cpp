// The N64's pad spec, its forwarding operations and the store's path beside
// input.cfg (see vxl_n64_pad_binds.h).
#include "launcher/binds/vxl_n64_pad_binds.h"

#include "launcher/binds/vxl_pad_module.h"

namespace {

// Each N64 input has one key name, index-aligned with kN64PadDefaults and in the same input order
// as input.cfg's table.
const char *const kN64PadKeyName[kN64PadButtons] = {
    "a",         "b",          "z",        "start",      "dpad_up",    "dpad_down",
    "dpad_left", "dpad_right", "l",        "r",          "c_up",       "c_down",
    "c_left",    "c_right",    "stick_up", "stick_down", "stick_left", "stick_right"};

// Each input's default source, by index. For example, index 2 ("z") defaults to "lefttrigger+".
const char *const kN64PadDefaults[kN64PadButtons] = {
    "a",       "b",       "lefttrigger+", "start",         "dpup",    "dpdown",
    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+", "lefty-",       "lefty+",        "leftx-",  "leftx+"};

// Every line of this text starts with ";" and it ends with an empty line. It is handed to the spec
// as its seed text.
const char kN64Seed[] =
    "; tessik input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \u2014 they stay in the runners' own input.cfg.\n"
    "\n";

} // namespace

const PadSpec kN64PadSpec = {
    kN64PadKeyName, kN64PadDefaults, kN64PadButtons, 4, 15, 0, kN64Seed, nullptr, 4};

VXL_PAD_MODULE_DEFINE(vxl_n64_pad_binds, source, kN64PadSpec)

void vxl_n64_pad_binds_path(const char *path, char *out, int out_size) {
    // This forwards the path and output buffer unchanged, naming "input.ini" as the sibling file.
    vxl_pad_binds_sibling_path(path, "input.ini", out, out_size);
}
