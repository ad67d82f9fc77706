#pragma once

#include <QString>

// The paid-plan feature an upgrade prompt is about. Stored and passed around as
// an int; any value outside the table behaves as ProFeatureGeneral.
enum ProFeature : int
{
    ProFeatureGeneral = 0,
    ProFeatureCopyDirectLink = 1,
    ProFeatureCopyContent = 2,
    ProFeatureDropSecurity = 3,
    ProFeatureRecordingQuality1080p = 4,
    ProFeatureRecordingQuality4k = 5,
    ProFeatureAutosaveDrops = 6,
    ProFeatureFullImageResolution = 7,
};

// What the upgrade prompt shows for a feature, and the campaign medium the
// plans page is told.
struct ProFeatureDetails
{
    ProFeature feature;
    QString title;
    QString sentence;
    // Name of the bundled picture (":/upgrade/<picture>.svg").
    QString picture;
    QString medium;

    // The row of the feature; values outside 0 to 7 answer the row of 0.
    static ProFeatureDetails forFeature(int feature);
};
