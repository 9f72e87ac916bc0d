#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <memory>

#include "render/canvas_geometry.h"
#include "scene/layer.h"

class Media;
class QDoubleSpinBox;
class QFormLayout;
class QLayout;
class QPushButton;
class QWidget;
namespace lumora {
struct Frame;
}

// The properties form of the layer selected in Preview, built inside a
// container widget of the scene tab: name, rectangle, alignment on the
// picture, opacity and the fields of the layer's kind. Every editor writes
// straight into the layer; the frame loop shows the change in the next
// Preview picture. The form is rebuilt only when the layer or its kind
// changes; while a layer is dragged only the four position boxes move, so no
// widget is made or destroyed then. What needs the window (decoding,
// sources, verse lookup, the layer list, the status line) goes through the
// hooks below, which default to doing nothing. GUI thread only.
class PropertiesForm : public QObject {
    Q_OBJECT

public:
    // The form lives in `panel`'s layout (a vertical one is made when the
    // panel has none); it owns every item of that layout.
    explicit PropertiesForm(QWidget* panel);
    ~PropertiesForm() override;

    // Builds the form for `layer` (null: a hint to select one) or, when it
    // was built for the same layer and kind, only sets the position boxes.
    // The picture size is that of the picture the layer is composed into,
    // used by "fit to full screen".
    void refresh(Layer* layer, int pictureWidth, int pictureHeight);
    // Makes the next refresh rebuild the whole form (the layer's fields were
    // replaced from outside, e.g. by a verse lookup).
    void invalidate();

    bool built() const { return propsBuilt; }
    Layer* builtLayer() const { return propsLayer; }
    Layer::Kind builtKind() const { return propsKind; }
    // The widget holding the current form; null before the first refresh.
    QWidget* form() const { return formWidget; }
    // X, Y, W, H of the current form; null when it has none.
    const std::array<QDoubleSpinBox*, 4>& positionBoxes() const { return boxes; }

    // The layer the editors write into: the selection at that moment. When
    // unset they use the layer the form was built for.
    std::function<Layer*()> currentLayer;
    // The decoded picture of an image file; throws std::runtime_error.
    std::function<std::shared_ptr<lumora::Frame>(const QString& path)> decodeImage;
    // A new source for a video layer's URI; throws std::runtime_error.
    std::function<std::shared_ptr<Media>(const QString& uri)> openMedia;
    // Takes a source the layer no longer shows, to close it off this thread.
    std::function<void(std::shared_ptr<Media> media)> retireMedia;
    // Looks up a reference for the selected verse layer; throws
    // std::runtime_error.
    std::function<void(const QString& reference)> lookupVerse;
    std::function<void()> refreshLayerList;
    // The selected layer's name was edited: its list row shows the new name.
    std::function<void(const Layer& layer)> layerRenamed;
    // The rectangle changed: the canvas repaints its selection.
    std::function<void()> repaintCanvas;
    // Status line; receives translated texts.
    std::function<void(const QString& text)> notify;
    // Error of a button: status line and warning box. Unset, the translated
    // message goes to notify.
    std::function<void(const std::exception& error)> showError;
    // File and colour choosers; the real dialogs unless replaced. An empty
    // path or an invalid colour means the operator cancelled.
    std::function<QString()> chooseImageFile;
    std::function<QColor(const QColor& current, bool alpha)> chooseColour;

private:
    Layer* target() const;
    void fail(const std::exception& error);
    template <typename F>
    void wrap(QPushButton* button, F f);

    void rebuild(Layer* layer);
    void clearPanel(QLayout* panelLayout);
    void addCommonRows(QFormLayout* rows, const Layer& layer);
    void addPositionRow(QFormLayout* rows, const Layer& layer);
    void addAlignGrid(QFormLayout* rows);
    void addKindRows(QFormLayout* rows, const Layer& layer);
    void addVerseRows(QFormLayout* rows, const Layer& layer);
    void addTextStyleRows(QFormLayout* rows, const Layer& layer);
    void addPictureFileRows(QFormLayout* rows, const Layer& layer);
    void addVideoRows(QFormLayout* rows, const Layer& layer);
    QPushButton* colourButton(const char* objectName, const QColor& colour, QColor Layer::*field,
                              bool alpha);
    void addCheck(QFormLayout* rows, const char* objectName, const QString& text,
                  bool Layer::*field, const Layer& layer);
    void addNote(QFormLayout* rows, const QString& text);

    void positionEdited();
    void setBoxes(const Layer& layer);
    void fitToFullScreen();
    void changeImage();
    void restartVideo();

    QPointer<QWidget> panel;
    QWidget* formWidget = nullptr;
    // Context of every editor connection of the current form: deleting it
    // cuts them all at once, while the old widgets themselves are deleted
    // later (a rebuild may run inside one of their own signals).
    QObject* guard = nullptr;
    bool propsBuilt = false;
    Layer* propsLayer = nullptr;
    Layer::Kind propsKind = Layer::Camera;
    std::array<QDoubleSpinBox*, 4> boxes{};
    // What the boxes showed after the last time the form set them.
    lumora::LayerRect shown;
    int pictureWidth = 1920;
    int pictureHeight = 1080;
};
