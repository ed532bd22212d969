// The line walk the launcher's config.ini readers share: the file read whole,
// cut at line feeds, each line trimmed (spaces and tabs at its start; tabs,
// carriage returns and spaces at its end) and empty lines left out. What a
// comment is, how a header or an assignment reads and which line wins is
// each reader's own rule, so the readers stay apart on purpose.
#pragma once

#include <functional>
#include <string_view>

// Calls `line` for each non-empty trimmed line until it answers false.
// False when the file cannot be opened.
bool launcher_ini_each_line(const char *path, const std::function<bool(std::string_view)> &line);

// Whether `line` is a header ("[" first) whose name, up to the first "]", is
// `name` ignoring ASCII case; a header without its "]" names no section.
bool launcher_ini_header_is(std::string_view line, std::string_view name);
// Whether the two texts are equal ignoring ASCII case.
bool launcher_ini_equal_folded(std::string_view a, std::string_view b);
// `text` without blanks (spaces and tabs; with `cr`, carriage returns too) at
// its start and at its end.
std::string_view launcher_ini_trim_start(std::string_view text);
std::string_view launcher_ini_trim_end(std::string_view text, bool cr = false);
