/*
 * Builds the writer and its inputs for one recording and starts it, so that the sample handlers
 * find them ready in SCContext. The state of the previous recording is cleared first, then the
 * path, the writer and the video and sound inputs are made, and the inputs are added before
 * writing starts. A live recording gets a name and its video settings but no writer, and so no
 * inputs. Failure is told by a returned text; an empty one means success.
 */
#include "recordings/RecordSCK.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "recordings/MovieWriter.h"
#include "recordings/MovieWriterInput.h"
#include "recordings/SCContext.h"

namespace {
// Average bit rate of the video by quality setting.
int averageBitRate(int quality)
{
    // Quality 2 and unknown values share the default rate.
    switch (quality) {
    case 0:
        return 2000000;
    case 1:
        return 1000000;
    case 3:
        return 3000000;
    default:
        return 500000;
    }
}

// Writes nested maps by calling itself: a map with a = 1 and b holding c = 2 becomes "a: 1, b: {c:
// 2}". The keys come out sorted, as QVariantMap keeps them.
QString settingsText(const QVariantMap& settings)
{
    QStringList parts;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap)
            parts.append(it.key() + QStringLiteral(": {") + settingsText(it.value().toMap()) +
                         QLatin1Char('}'));
        else
            parts.append(it.key() + QStringLiteral(": ") + it.value().toString());
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace

QString RecordSCK::initVideo(const StreamConfiguration& configuration)
{
    // 1. Per-recording writer state.
    SCContext::setIsSessionStarted(false);
    // Without these resets the first frame would find the old session marked as started and would
    // not open one on the new writer.
    SCContext::setSessionStartPTS(std::nullopt);
    SCContext::setHasMicAudio(false);
    SCContext::setStartTime(std::nullopt);
    SCContext::setLastVideoPTS(std::nullopt);

    // 2-3. Container and path.
    const QString extension = videoFormatExtension(m_videoFormat);
    QString suffix;
    // With mp4 and both sound sources the suffix becomes ".mp4.mp4.mp4"; with one source or none
    // it is ".mp4".
    if (m_recordMic && m_recordSA)
        suffix += QLatin1Char('.') + extension + QLatin1Char('.') + extension;
    suffix += QLatin1Char('.') + extension;
    // Only a movie written here takes a file (and its folder) now; a live
    // recording's name stays a name.
    const QString path = m_isHLS ? SCContext::getFilePath() + suffix
                                 : SCContext::reserveFilePath(SCContext::getFilePath(), suffix);
    SCContext::setFilePath(path);

    // 4. Writer.
    std::shared_ptr<MovieWriter> writer;
    QString writerError;
    if (!m_isHLS) {
        // A failed make leaves the writer null, and the steps below go on without it; the error is
        // returned only at the end.
        writer = MovieWriter::make(path,
                                   m_videoFormat == VideoFormat::mp4 ? MovieWriter::FileType::mpeg4
                                                                     : MovieWriter::FileType::quickTimeMovie,
                                   &writerError);
        // The interval is 4 over a timescale of 1, so four seconds.
        if (writer)
            writer->setMovieFragmentInterval(MediaTime{4, 1});
    }
    Log::info(QStringLiteral("[re] init: ") + (writer ? writer->outputPath() : QString()));

    // 5-7. Video settings.
    const int quality = VeskPreferences::recordVideoQuality();
    MovieWriterInput::Settings video;
    video.type = MovieWriterInput::MediaType::Video;
    video.width = configuration.width;
    video.height = configuration.height;
    video.averageBitRate = averageBitRate(quality);
    video.expectedSourceFrameRate = 15;
    video.maxKeyFrameInterval = 15;
    // Without reordering, frames are stored in the order they are shown, so the encoder need not
    // hold frames back to wait for later ones.
    video.allowFrameReordering = false;
    Log::info(QStringLiteral("[re] video settings: ") + settingsText(video.dictionary()));

    // 8-9. Video input.
    std::shared_ptr<MovieWriterInput> videoInput;
    if (!m_isHLS) {
        videoInput = std::make_shared<MovieWriterInput>(video);
        videoInput->expectsMediaDataInRealTime = true;
        if (writer && writer->canAddInput(videoInput))
            writer->addInput(videoInput);
    }
    if (m_delegate)
        m_delegate->recordSCKDidReceiveVideoSettings(this, video.dictionary());

    // 10. Audio settings.
    const bool mono = VeskPreferences::shouldRecordInMono();
    Log::info(QStringLiteral("[re] mono: ") + (mono ? QStringLiteral("true") : QStringLiteral("false")));
    MovieWriterInput::Settings audio;
    audio.type = MovieWriterInput::MediaType::Audio;
    audio.sampleRate = 44100;
    audio.channels = mono ? 1 : 2;
    audio.encoderBitRate = 128000;
    Log::info(QStringLiteral("[re] audio settings: ") + settingsText(audio.dictionary()));

    // 11. Microphone input: made with HD even when the microphone is off, so
    // that it can be turned on during the recording.
    std::shared_ptr<MovieWriterInput> micInput;
    if (writer && VeskPreferences::shouldRecordInHD()) {
        micInput = std::make_shared<MovieWriterInput>(audio);
        if (writer->canAddInput(micInput)) {
            writer->addInput(micInput);
            // The delegate hears of the microphone settings only when the microphone is on now,
            // although the input exists either way.
            if (m_recordMic && m_delegate)
                m_delegate->recordSCKDidReceiveMicAudioSettings(this, audio.dictionary());
            Log::info(QStringLiteral("[re] mic input added"));
        } else {
            Log::info(QStringLiteral("[re] cannot add mic input"));
            // An input the writer refused is dropped, so SCContext gets a null pointer and not an
            // input that belongs to no writer.
            micInput.reset();
        }
    }

    // 12. System-audio input.
    std::shared_ptr<MovieWriterInput> systemAudioInput;
    // Unlike the microphone input, this one is made only if computer sound is on at the start.
    // Without it handleSystemAudioBuffer has nowhere to append and writes no sound.
    if (m_recordSA && writer) {
        systemAudioInput = std::make_shared<MovieWriterInput>(audio);
        if (writer->canAddInput(systemAudioInput)) {
            writer->addInput(systemAudioInput);
            if (m_delegate)
                m_delegate->recordSCKDidReceiveSystemAudioSettings(this, audio.dictionary());
            Log::info(QStringLiteral("[re] sa input added"));
        } else {
            Log::info(QStringLiteral("[re] cannot add sa input"));
            systemAudioInput.reset();
        }
    }
    // Handed over before writing starts, so that if the start fails, abandon in startCapture finds
    // the writer in SCContext and can cancel it.
    SCContext::setWriter(writer, videoInput, micInput, systemAudioInput);

    // 13. Start writing; the session starts at the first complete frame.
    if (m_isHLS)
        return {};
    // The fallback texts keep the result from being empty, which startCapture would take for
    // success.
    if (!writer)
        return writerError.isEmpty() ? QStringLiteral("the movie file cannot be made") : writerError;
    if (!writer->startWriting()) {
        const auto error = writer->error();
        return error ? error->description : QStringLiteral("the movie cannot be started");
    }
    return {};
}
