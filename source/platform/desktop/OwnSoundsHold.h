#pragma once

// Kivra's own sounds (the upload notices' sound, a sound's preview in the
// settings) are held back while one of these lives: a recording of the
// computer's sound runs, and the sound server's monitor it records from would
// take them into the recording. Holds nest; any thread.
class OwnSoundsHold
{
public:
    OwnSoundsHold();
    ~OwnSoundsHold();
    OwnSoundsHold(const OwnSoundsHold&) = delete;
    OwnSoundsHold& operator=(const OwnSoundsHold&) = delete;

    static bool isHeld();
};
