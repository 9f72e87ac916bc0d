#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include "scene/scene_def.h"

namespace lumora {
struct Frame;
}

// What one picture depends on besides its scene: the kind of picture, its
// size, the title band and the live captions. Filled by the frame loop, by
// take and by off air from the window's state.
struct ComposeInputs {
    QString title;
    // Draw the band even when the title is empty ("Banda").
    bool band = false;
    int width = 1920;
    int height = 1080;
    // Hall-screen picture: no band; captions go to the caption box when the
    // scene has no subtitle layer.
    bool hall = false;
    // A Preview: an empty subtitle layer shows a placeholder text.
    bool preview = false;
    // The camera slot's latest frame; null when no camera is open.
    const lumora::Frame* cameraFrame = nullptr;
    bool subtitlesOn = false;
    QString captionText;
    QStringList captionLines;
    // " " joins phrases, "\n" puts one per line, "\n\n" leaves a blank line.
    QString separator = QStringLiteral(" ");
};

// Turns a scene into one RGBA8888 picture: its layers bottom first on opaque
// black, then the overlay of the kind of picture (title band or caption
// box). The scene is a copy: its subtitle layers are filled with the live
// captions. Never fails. GUI thread (QPainter on a QImage, no window).
QImage composeScene(SceneDef scene, const ComposeInputs& in);

// The two halves of composeScene, kept apart so a cache can compare the
// filled scene before it decides to paint.
// Writes the captions into every subtitle layer; true when there is one.
bool fillSubtitleLayers(SceneDef& scene, const ComposeInputs& in);
QImage paintScene(const SceneDef& filledScene, bool hasSubtitleLayer, const ComposeInputs& in);

// Overlay geometry and font sizes, in the integer arithmetic of the picture.
QRect bandRect(int width, int height);
int bandPointSize(int width);
QRect captionBoxRect(int width, int height);
int captionPointSize(int height);

// Longest texts the overlays draw, in characters (code points).
constexpr int maxBandChars = 500;
constexpr int maxCaptionBoxChars = 700;

// The first n characters of text, never splitting a surrogate pair.
QString firstChars(const QString& text, int n);
