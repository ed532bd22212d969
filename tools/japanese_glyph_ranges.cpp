// Prints the code points the launcher asks of its Japanese font (Dear
// ImGui's Japanese glyph ranges), one range a line as "U+XXXX-YYYY", for
// the build step that cuts the Japanese font down to them.
#include <imgui.h>

#include <stdio.h>

int main(void) {
    ImFontAtlas atlas;
    for (const ImWchar *range = atlas.GetGlyphRangesJapanese(); range[0] && range[1]; range += 2)
        printf("U+%04X-%04X\n", (unsigned)range[0], (unsigned)range[1]);
    return ferror(stdout) ? 1 : 0;
}
