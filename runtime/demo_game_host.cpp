// The game glue of `corvath-demo`, a second desktop program built from the
// same libraries: the demonstration cartridge's descriptor
// (runtime/demo_descriptor.h) and the program's main. Compiled into this
// program only.
#include "runtime/demo_descriptor.h"

namespace {

const DesktopGameHost kDemoGameHost = corvath_demo_descriptor();

} // namespace

int main(int argc, char **argv) {
    return quarnel_desktop_main(&kDemoGameHost, argc, argv);
}
