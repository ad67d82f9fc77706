#pragma once

// Opens video and audio drops of the drops list ("Edit Video", "Edit Audio")
// in the video editor's own window; other drops go on to the annotation
// editor as before. Installed once at launch.
class VideoEditorWiring
{
public:
    VideoEditorWiring() = delete;
    static void install();
};
