// The game password record (see launcher_password.h).
#include "launcher/launcher_password.h"

#include "launcher/launcher_model.h"

#include <stdio.h>
#include <string.h>

void launcher_model_password_reload(LauncherModel *model) {
    if (!model) return;
    model->password_display[0] = '\0';
    if (model->password_record_path && model->password_record_path[0]) return;
    if (!model->password_text_path || !model->password_text_path[0]) return;
    FILE *file = fopen(model->password_text_path, "r");
    if (!file) return;
    if (!fgets(model->password_display, sizeof(model->password_display), file))
        model->password_display[0] = '\0';
    fclose(file);
    size_t length = strlen(model->password_display);
    while (length > 0 && (model->password_display[length - 1] == '\n' ||
                          model->password_display[length - 1] == '\r'))
        model->password_display[--length] = '\0';
}
