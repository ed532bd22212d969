// A mod provider table over features the test describes, for the launcher's
// mod pages: every slot the features page and the resource pickers use,
// a record of the edits made through it, refusals on request, and resource
// rows that report a chosen path as good only when the file exists (and the
// test has not marked the path wrong).
#pragma once

#include "mods/mod_provider.h"

#include <set>
#include <string>
#include <vector>

struct FakeModFeature {
    RedavaLauncherCModFeature row;
    std::vector<RedavaLauncherCModResource> resources;
    std::vector<RedavaLauncherCModDiagnostic> diagnostics;
    std::vector<RedavaLauncherCModOption> options;
    bool refuse_enable = false; // feature_enable fails with refuse_text
};

class FakeModProvider {
  public:
    FakeModProvider();
    FakeModProvider(const FakeModProvider &) = delete;
    FakeModProvider &operator=(const FakeModProvider &) = delete;

    // Appends a feature (name "F <id>") and answers it for more changes.
    FakeModFeature &add(const char *package_id, const char *id, const char *group = "",
                        bool enabled = false);
    // Appends a resource to `feature`; format "folder" or "directory" makes
    // it a folder resource.
    RedavaLauncherCModResource &add_resource(FakeModFeature &feature, const char *id,
                                             const char *label, bool required,
                                             const char *patterns = "*.bin",
                                             const char *format = "");

    RedavaLauncherCModProvider table;
    std::vector<FakeModFeature> features;
    std::vector<std::string> edits;    // "enable P/F 1", "path P/F/R TEXT", "option P/F/O TEXT"
    std::string refuse_text;           // last_error after a refusal
    std::set<std::string> wrong_paths; // paths whose rows report "File size does not match"
    bool refuse_paths = false;         // feature_resource_set_path fails
    int failed_reads_at = -1;          // feature_get of this index fails

    FakeModFeature *find(const char *package_id, const char *id);
};
