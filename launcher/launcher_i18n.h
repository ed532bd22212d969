// The launcher's text translation entry points. The launcher ships English
// only, so texts pass through unchanged.
#pragma once

// "en".
const char *launcher_i18n_language(void);

// The text itself; "" for null.
const char *launcher_i18n_text(const char *text);
