/*
 * Converts layers to and from JSON and gives each kind its display name. Reading fills gaps with
 * defaults and brings some numbers into range; writing leaves out fields the layer's kind does not
 * use, and reading restores those as defaults. Decoded images and open media are not stored, only
 * the path or uri, so a layer read back still needs them loaded.
 */
#include "scene/layer.h"

#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/i18n.h"

namespace {

// The position is the Kind value: fromJson casts the index and toJson looks it up. The order must
// match the enum, and the words must stay as they are or saved scenes lose their kinds.
constexpr std::array<const char*, 8> kindNames = {"camera", "image", "text",  "video",
                                                  "screen", "color", "verse", "subtitle"};

bool validKind(int kind) { return kind >= 0 && kind < int(kindNames.size()); }

bool usesText(Layer::Kind kind) {
    return kind == Layer::Text || kind == Layer::Verse || kind == Layer::Subtitle;
}

// Includes alpha, so a transparent background survives saving: black at zero opacity becomes
// "#00000000".
QString colorName(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace

// Missing or wrongly typed values fall back to the default given at each read. An unknown kind
// name leaves the kind that a new Layer starts with.
Layer Layer::fromJson(const QJsonObject& object) {
    Layer layer;

    const QString kindName = object.value(QLatin1String("kind")).toString();
    for (int i = 0; i < int(kindNames.size()); ++i) {
        if (kindName == QLatin1String(kindNames[i])) {
            layer.kind = Kind(i);
            break;
        }
    }

    layer.name = object.value(QLatin1String("name")).toString();
    layer.visible = object.value(QLatin1String("visible")).toBool(true);
    // A stored 1.5 becomes 1.0 and −0.2 becomes 0.0.
    layer.opacity = std::clamp(object.value(QLatin1String("opacity")).toDouble(1.0), 0.0, 1.0);

    layer.h = object.value(QLatin1String("h")).toDouble(1.0);
    layer.w = object.value(QLatin1String("w")).toDouble(1.0);
    layer.y = object.value(QLatin1String("y")).toDouble(0.0);
    layer.x = object.value(QLatin1String("x")).toDouble(0.0);
    // A collapsed rectangle could never be seen or grabbed again in Preview.
    if (layer.w <= 0.01 || layer.h <= 0.01) {
        // The whole rectangle is reset, not just the thin side: w 0.005 with h 0.5 gives the full
        // picture.
        layer.x = layer.y = 0.0;
        layer.w = layer.h = 1.0;
    }

    layer.path = object.value(QLatin1String("path")).toString();
    layer.text = object.value(QLatin1String("text")).toString();
    layer.reference = object.value(QLatin1String("reference")).toString();
    // Read only when present, so an absent key keeps the Layer's own default; the colours below
    // follow the same rule.
    if (object.contains(QLatin1String("font")))
        layer.font = object.value(QLatin1String("font")).toString();
    // Clamped as a number first, so a huge value lands on the limit instead
    // of failing the integer conversion.
    const double size = object.value(QLatin1String("size")).toDouble(56.0);
    // 56.9 becomes 56, 3 becomes 8 and 1e12 becomes 400.
    layer.size = int(std::clamp(std::trunc(size), 8.0, 400.0));
    layer.bold = object.value(QLatin1String("bold")).toBool(true);
    if (object.contains(QLatin1String("color")))
        layer.color = QColor(object.value(QLatin1String("color")).toString());
    if (object.contains(QLatin1String("background")))
        layer.background = QColor(object.value(QLatin1String("background")).toString());
    layer.align = object.value(QLatin1String("align")).toInt(132);
    layer.shadow = object.value(QLatin1String("shadow")).toBool(true);
    layer.uri = object.value(QLatin1String("uri")).toString();
    layer.sound = object.value(QLatin1String("sound")).toBool(true);
    layer.cover = object.value(QLatin1String("cover")).toBool(false);
    if (object.contains(QLatin1String("fill")))
        layer.fill = QColor(object.value(QLatin1String("fill")).toString());
    return layer;
}

// Writes the common fields for every kind and the rest only where they apply, so text typed into a
// layer is lost on saving if its kind does not use text.
QJsonObject Layer::toJson() const {
    QJsonObject o;
    // The check keeps an out-of-range kind from indexing past the table; such a layer is saved as
    // a camera.
    o.insert(QLatin1String("kind"), QLatin1String(validKind(kind) ? kindNames[kind] : "camera"));
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("visible"), visible);
    o.insert(QLatin1String("opacity"), opacity);
    o.insert(QLatin1String("x"), x);
    o.insert(QLatin1String("y"), y);
    o.insert(QLatin1String("w"), w);
    o.insert(QLatin1String("h"), h);
    if (kind == Image) o.insert(QLatin1String("path"), path);
    if (usesText(kind)) {
        o.insert(QLatin1String("text"), text);
        o.insert(QLatin1String("reference"), reference);
        o.insert(QLatin1String("font"), font);
        o.insert(QLatin1String("size"), size);
        o.insert(QLatin1String("bold"), bold);
        o.insert(QLatin1String("color"), colorName(color));
        o.insert(QLatin1String("background"), colorName(background));
        o.insert(QLatin1String("align"), align);
        o.insert(QLatin1String("shadow"), shadow);
    }
    if (kind == Video) {
        o.insert(QLatin1String("uri"), uri);
        o.insert(QLatin1String("sound"), sound);
    }
    o.insert(QLatin1String("cover"), cover);
    if (kind == Color) o.insert(QLatin1String("fill"), colorName(fill));
    return o;
}

// Translated on each call. A value outside the enum matches no case and gives an empty string.
QString Layer::label(Kind kind) {
    switch (kind) {
        case Camera:
            return T("Cámara");
        case Image:
            return T("Imagen");
        case Text:
            return T("Texto");
        case Video:
            return T("Video");
        case Screen:
            return T("Pantalla");
        case Color:
            return T("Color");
        case Verse:
            return T("Versículo");
        case Subtitle:
            return T("Subtítulos (IA)");
    }
    return {};
}
