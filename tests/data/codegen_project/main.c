/* The stand-in game: writes its arguments, one a line, to launched.txt in
   its working folder. */
#include <stdio.h>

int main(int argc, char **argv) {
    FILE *marker = fopen("launched.txt", "w");
    if (!marker) return 1;
    for (int i = 1; i < argc; i++) fprintf(marker, "%s\n", argv[i]);
    return fclose(marker) == 0 ? 0 : 1;
}
