#pragma once

// Opens the drops list's drops ("Annotate", "Edit Video", "Edit Audio") in
// their editor window through the annotate manager: one road for every kind
// of drop. Installed once at launch.
class VideoEditorWiring
{
public:
    VideoEditorWiring() = delete;
    static void install();
};
