// The fake dialog program of the file request tests (see fake_zenity.h).
#include "support/fake_zenity.h"

#include "support/host_files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// mkdir's result is ignored, so a bin folder that already exists is fine. The script keeps its
// call number in `count`, appends the bracketed arguments to `calls`, and prints line n of
// `answers` on call n. An empty line or a missing line exits 1.
FakeZenity::FakeZenity(const std::string &folder) : folder_(folder), bin_(folder + "/bin") {
    mkdir(bin_.c_str(), 0755);
    // Shell built-ins only: the tests may leave nothing else on PATH.
    write_text_file(bin_ + "/zenity",
                    "#!/bin/sh\nd='" + folder_ +
                        "'\nn=0\n[ -f \"$d/count\" ] && read n < \"$d/count\"\nn=$((n+1))\n"
                        "echo \"$n\" > \"$d/count\"\nline=''\n"
                        "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                        "printf '%s\\n' \"$line\" >> \"$d/calls\"\ni=0\n"
                        "while IFS= read -r answer; do\n  i=$((i+1))\n"
                        "  if [ \"$i\" = \"$n\" ]; then\n    [ -z \"$answer\" ] && exit 1\n"
                        "    printf '%s\\n' \"$answer\"\n    exit 0\n  fi\n"
                        "done < \"$d/answers\"\nexit 1\n");
    chmod((bin_ + "/zenity").c_str(), 0755);
    // Starts with an empty answer list, so every call cancels until the test gives answers.
    answer({});
}

// Deleting `count` and `calls` makes the next call number 1 and starts a fresh record.
void FakeZenity::answer(const std::vector<std::string> &answers) {
    std::string text;
    for (const std::string &a : answers) text += a + "\n";
    write_text_file(folder_ + "/answers", text);
    unlink((folder_ + "/count").c_str());
    unlink((folder_ + "/calls").c_str());
}

// A missing file gives no lines; only lines ended by a newline are returned.
std::vector<std::string> FakeZenity::calls() const {
    std::vector<std::string> lines;
    if (!file_exists(folder_ + "/calls")) return lines;
    const std::string text = read_text_file(folder_ + "/calls");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// saved_ stays empty when PATH was unset, so the destructor removes PATH rather than setting it to
// "".
ScopedPath::ScopedPath(const std::string &path) {
    if (const char *old = getenv("PATH")) saved_ = old;
    setenv("PATH", path.c_str(), 1);
}

ScopedPath::~ScopedPath() {
    if (saved_)
        setenv("PATH", saved_->c_str(), 1);
    else
        unsetenv("PATH");
}
