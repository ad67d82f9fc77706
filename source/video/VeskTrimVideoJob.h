#pragma once

#include "video/VeskTimeRange.h"
#include "video/VeskVideoConversionJob.h"
#include "video/VeskVideoJobCompletion.h"

#include <QUrl>

#include <functional>
#include <memory>

// Trims a video to the stretch between two terminals, or cuts that stretch out
// and joins the rest, with ffmpeg. `fromTime` runs from 0 to the left
// terminal, `toTime` from the right terminal to the end of the clip (times in
// milliseconds). The result goes to the output folder (the temporary folder
// when none is given) under the input's file name; an input that already sits
// there (the result of an earlier edit) is first copied to a private,
// timestamped name in the same folder. The caller's completion gets
// the result, or an empty URL when the edit failed; it runs once, on the
// thread that saw ffmpeg end (or the job's thread when the copy failed).
class VeskTrimVideoJob final : public VeskVideoConversionJob
{
public:
    static constexpr const char* TypeName = "VeskTrimVideoJob";

    // From the parameters "inputVideo" (QUrl), "fromTime" and "toTime"
    // (VeskTimeRange), "isCut" (bool), "completion" (optional
    // VeskVideoJobCompletion) and "outputFolder" (optional QString); null when a
    // required one is missing.
    static std::unique_ptr<VeskTrimVideoJob> create(const QVariantMap& params);

    VeskTrimVideoJob(const QUrl& inputVideo, VeskTimeRange fromTime, VeskTimeRange toTime, bool isCut,
                     VeskVideoJobCompletion completion, QString outputFolder = {});

    void onRun(JobCallback callback) override;

    QUrl inputVideo() const { return m_inputVideo; }
    bool isCut() const { return m_isCut; }
    QString name() const { return m_name; }

    // Where the result of editing this input goes: the output folder (the
    // temporary folder when empty), the input's name and extension.
    static QString outputPath(const QUrl& inputVideo, const QString& outputFolder = {});
    // The whole ffmpeg argument list for the edit.
    static QStringList arguments(const QString& inputPath, const QString& outputPath, VeskTimeRange fromTime,
                                 VeskTimeRange toTime, bool isCut, bool hasAudio);
    // The filter graph of a cut in the middle of the clip.
    static QString middleCutFilter(VeskTimeRange fromTime, VeskTimeRange toTime, bool hasAudio);
    // Milliseconds as seconds for a filter: "5.3", "30", "0.001".
    static QString seconds(qint64 milliseconds);
    // "<name> <seconds since 2001-01-01>.<extension>", the private copy's name.
    static QString privateCopyName(const QString& name, const QString& extension,
                                   double secondsSinceReference);

private:
    void filterVideo(const QString& outputPath, const std::function<void(bool)>& callback);
    void dispatchProcess(const QStringList& arguments, const std::function<void(bool)>& callback);
    void complete(const QUrl& output);

    QUrl m_inputVideo;
    VeskTimeRange m_fromTime;
    VeskTimeRange m_toTime;
    bool m_isCut = false;
    QString m_name;
    VeskVideoJobCompletion m_completion;
    QString m_outputFolder;
};
