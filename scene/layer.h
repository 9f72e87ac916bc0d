#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <memory>

namespace lumora {
struct Frame;
}
class Media;

// One element of a scene's stack: what it shows, where it sits (fractions of
// the picture) and the style fields its kind uses. Plain data, edited in
// place by the Preview canvas and the panels and copied by the composer;
// copies share the decoded image and the open media. GUI thread only.
struct Layer {
    // Stored as an int in the model; the JSON form uses the names instead.
    enum Kind : int { Camera, Image, Text, Video, Screen, Color, Verse, Subtitle };

    Kind kind = Camera;
    QString name;
    bool visible = true;
    double opacity = 1.0;
    double x = 0.0;
    double y = 0.0;
    double w = 1.0;
    double h = 1.0;
    QString path;
    std::shared_ptr<lumora::Frame> image;
    QString text;
    QString reference;
    QString font = QStringLiteral("Arial");
    int size = 56;
    bool bold = true;
    QColor color = QColor(255, 255, 255);
    QColor background = QColor(0, 0, 0, 150);
    int align = 132;
    bool shadow = true;
    QString uri;
    std::shared_ptr<Media> media;
    bool sound = true;
    bool cover = false;
    QColor fill = QColor(0x0c, 0x30, 0x58);

    // Never fails: missing or odd values fall back to the defaults above.
    static Layer fromJson(const QJsonObject& object);
    // Writes only the keys this kind uses; image and media are never stored.
    QJsonObject toJson() const;
    // The translated kind name; empty for a value outside the enumeration.
    static QString label(Kind kind);
};
