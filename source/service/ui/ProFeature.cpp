/*
 * Turns a feature number into the title, sentence, picture name and campaign medium of an upgrade
 * prompt by indexing one constant table. The rows are plain character pointers, and QStrings are
 * made only for the row that is asked for.
 */
#include "service/ui/ProFeature.h"

#include <array>

namespace {
struct Row
{
    const char* title;
    const char* sentence;
    const char* picture;
    const char* medium;
};

// A row is tied to its ProFeature value by position alone, so the rows must stay in the enum's
// order. The 4k row, for example, is the sixth because its value is 5.
constexpr std::array<Row, 8> kRows{{
    {"Unlock Pro Features", "Upgrade now for additional features.", "UpgradeFeatureGeneral", "general"},
    {"Automatically Copy Direct Link",
     "Upgrade now to copy a direct link to your image to your clipboard after each upload.",
     "UpgradeFeatureCopyDirectLink", "copy_direct_link"},
    {"Automatically Copy Content",
     "Upgrade now to copy the content directly to your clipboard after each upload.",
     "UpgradeFeatureCopyContent", "copy_content_automatically"},
    {"Security Settings", "Upgrade now to secure your content with email, password & expirations settings.",
     "UpgradeFeatureSecurity", "drop_security"},
    {"1080p Video", "Upgrade now to record & upload in 1080p quality.", "UpgradeFeatureQuality",
     "recording_quality_1080p"},
    {"4k Video", "Upgrade now to record & upload in 4k quality.", "UpgradeFeatureQuality",
     "recording_quality_4k"},
    {"Automatically save drops", "Upgrade now to automatically save drops.", "UpgradeFeatureAutosave",
     "autosave_drops"},
    {"PNG screenshots", "Upgrade now to use full resolution screenshots.", "UpgradeFeatureQuality",
     "full_image_resolution"},
}};
} // namespace

ProFeatureDetails ProFeatureDetails::forFeature(int feature)
{
    // The range is checked while the number is still signed: -1 and 8 both become 0, 7 stays 7.
    // The corrected index is also what the returned feature field holds.
    const int index = feature >= 0 && feature < int(kRows.size()) ? feature : 0;
    const Row& row = kRows[size_t(index)];
    return {ProFeature(index), QString::fromUtf8(row.title), QString::fromUtf8(row.sentence),
            QString::fromUtf8(row.picture), QString::fromUtf8(row.medium)};
}
