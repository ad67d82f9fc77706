#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The organisation's default title and description of each kind of request
// link (video, file, image), read from the settings answer's
// "request_content_type_defaults" object. The account controller keeps it; the
// request form takes the texts of the kind the user picked.
class RequestContentDefaults
{
public:
    RequestContentDefaults() = default;
    // Reads "video.title", "video.description", "file.title",
    // "file.description", "image.title" and "image.description" when the
    // settings value is a dictionary; a missing key, null or a value that is no
    // text leaves that property empty. Anything else leaves all six empty.
    static RequestContentDefaults initWithDictionary(const QVariant& settings);

    std::optional<QString> videoTitle() const { return m_videoTitle; }
    void setVideoTitle(const std::optional<QString>& text) { m_videoTitle = text; }
    std::optional<QString> videoDescription() const { return m_videoDescription; }
    void setVideoDescription(const std::optional<QString>& text) { m_videoDescription = text; }
    std::optional<QString> fileTitle() const { return m_fileTitle; }
    void setFileTitle(const std::optional<QString>& text) { m_fileTitle = text; }
    std::optional<QString> fileDescription() const { return m_fileDescription; }
    void setFileDescription(const std::optional<QString>& text) { m_fileDescription = text; }
    std::optional<QString> imageTitle() const { return m_imageTitle; }
    void setImageTitle(const std::optional<QString>& text) { m_imageTitle = text; }
    std::optional<QString> imageDescription() const { return m_imageDescription; }
    void setImageDescription(const std::optional<QString>& text) { m_imageDescription = text; }

private:
    std::optional<QString> m_videoTitle;
    std::optional<QString> m_videoDescription;
    std::optional<QString> m_fileTitle;
    std::optional<QString> m_fileDescription;
    std::optional<QString> m_imageTitle;
    std::optional<QString> m_imageDescription;
};
