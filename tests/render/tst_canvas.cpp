/*
 * Drives a canvas widget that shows a picture and lets the user select, move, resize and open the
 * layers of a scene. The geometry functions are checked directly with numbers, then the same rules
 * are checked through mouse and key events sent to a shown widget, and last the painted pixels are
 * read back. Layer rects are fractions of the picture, while events use widget pixels, so most
 * cases convert between the two through the centred picture area. The canvas edits the scene in
 * place and reports through callbacks, whose order the tests record and compare.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "render/canvas.h"
#include "render/canvas_geometry.h"
#include "scene/scene_def.h"
#include "support/layer_rect_checks.h"

using lumora::LayerRect;

namespace {

// Takes a QRectF so that tables and calls can write a rect as four plain numbers in picture
// fractions: x, y, width, height.
Layer makeLayer(Layer::Kind kind, const QRectF& r, bool visible = true) {
    Layer layer;
    layer.kind = kind;
    layer.visible = visible;
    lumora::setLayerRect(layer, {r.x(), r.y(), r.width(), r.height()});
    return layer;
}

// Tables store rects as QRectF, a type QtTest already handles as a column, and convert them only
// for the comparison.
LayerRect fromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

using rectcheck::describe;
using rectcheck::sameRect;

// A shown canvas editing its own scene, recording every callback in order.
struct Rig {
    // Declared before the canvas, which keeps a pointer to it, so that the scene is destroyed
    // after the canvas.
    SceneDef scene;
    Canvas canvas;
    QStringList calls;

    // The canvas and its callbacks point back into this object, so it has to stay where it was
    // built. Tests use fixed pixel positions, which hold only if the window really gets the
    // requested size; a wrong size therefore aborts the run, as a failed QVERIFY would merely
    // leave the constructor.
    explicit Rig(std::vector<Layer> layers, QSize size = QSize(1000, 1000)) {
        scene.layers = std::move(layers);
        canvas.scene = &scene;
        canvas.onChange = [this] { calls << QStringLiteral("change"); };
        canvas.onSelect = [this] { calls << QStringLiteral("select"); };
        canvas.onOpen = [this] { calls << QStringLiteral("open"); };
        canvas.resize(size);
        canvas.show();
        if (!QTest::qWaitForWindowExposed(&canvas)) qFatal("canvas window never exposed");
        if (canvas.size() != size) qFatal("canvas did not take the test size");
    }

    int count(const char* name) const { return int(calls.count(QLatin1String(name))); }
    LayerRect rect(int index) const { return lumora::layerRect(scene.layers[index]); }
    // Computed from the current size and aspect at each call, so it stays right if a test changes
    // either one.
    QRectF area() const { return lumora::pictureArea(QSizeF(canvas.size()), canvas.aspect); }
    // Widget pixel of a point given in picture fractions.
    QPoint at(double fx, double fy) const {
        // In the 1000 x 1000 widget the point (0.4, 0.4) gives x = 400 and y = 218.75 + 0.4 *
        // 562.5 = 443.75, which toPoint rounds to 444.
        const QRectF a = area();
        return QPointF(a.x() + fx * a.width(), a.y() + fy * a.height()).toPoint();
    }
    // Handles count clockwise from the top-left corner: 0 top-left, 1 top-right, 2 bottom-right, 3
    // bottom-left.
    QPoint corner(int index, int handle) const {
        return lumora::screenCorners(area(), rect(index))[handle].toPoint();
    }

    void press(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&canvas, button, Qt::NoModifier, pos);
    }
    void release(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(&canvas, button, Qt::NoModifier, pos);
    }
    // A move event with the given buttons held (none for hovering).
    void move(const QPointF& pos, Qt::MouseButtons buttons = Qt::LeftButton) {
        // Built by hand because QTest::mouseMove takes no held buttons, which a drag needs. As in
        // real move events, button() is NoButton and only buttons() tells a drag from a hover.
        // Positions far outside the widget are allowed.
        QMouseEvent event(QEvent::MouseMove, pos, canvas.mapToGlobal(pos), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    void doubleClick(const QPoint& pos, Qt::MouseButton button) {
        // Sends the double-click event alone, without the presses and releases that surround it in
        // real use; fullDoubleClickOpensOnce covers the whole sequence.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(pos),
                          canvas.mapToGlobal(QPointF(pos)), button, button, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    }
    // Returns whether the canvas used the key. The default QWidget handler ignores a key event, so
    // false means the key was passed on.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }
    // Renders the widget at once, with no wait for a repaint. The pixel tests read the result at
    // widget coordinates, which match only at a device pixel ratio of 1.
    QImage grab() { return canvas.grab().toImage(); }
};

// The first three colours must equal those the canvas paints with. The picture colour differs from
// them all, so one pixel tells which part was drawn there.
const QColor background(0x08, 0x0c, 0x14);
const QColor frame(0x5a, 0x6e, 0x8c);
const QColor selection(0x65, 0xb0, 0xed);
const QColor picture(200, 30, 40);

// rgb() reports every colour as opaque, so alpha plays no part in the comparison.
bool isColour(const QImage& image, int x, int y, const QColor& colour) {
    return image.pixelColor(x, y).rgb() == colour.rgb();
}

// Counts exact matches only; a pixel blended with a neighbouring colour is not included.
int countColour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += isColour(image, x, y, colour);
    return n;
}

}  // namespace

// Within the tests, canvas.mode reads 0 for idle, 1 while moving a layer and 2 while resizing by a
// handle. An index of -1 stands for no selection or no handle.
class TstCanvas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsInertWithItsWidgetSettings() {
        Canvas canvas;
        QVERIFY(canvas.image.isNull());
        QVERIFY(!canvas.scene);
        QCOMPARE(canvas.selected, -1);
        QCOMPARE(canvas.mode, 0);
        QCOMPARE(canvas.handle, -1);
        QCOMPARE(canvas.pressPos, QPointF(0, 0));
        QCOMPARE(canvas.startRect, LayerRect());
        QCOMPARE(canvas.aspect, 16.0 / 9.0);
        QVERIFY(!canvas.onChange && !canvas.onSelect && !canvas.onOpen);
        QCOMPARE(canvas.minimumSize(), QSize(240, 135));
        QCOMPARE(canvas.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(canvas.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // Without mouse tracking Qt delivers move events only while a button is held, so the
        // cursor could not follow a hover.
        QVERIFY(canvas.hasMouseTracking());
        // A click gives the canvas the keyboard focus it needs for the arrow keys; the Tab key
        // does not.
        QCOMPARE(canvas.focusPolicy(), Qt::ClickFocus);
    }

    void pictureAreaIsCentredAndFits_data() {
        QTest::addColumn<QSizeF>("widget");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<QRectF>("area");
        // The width limits the fit: 1000 * 9 / 16 = 562.5 high, which leaves (1000 - 562.5) / 2 =
        // 218.75 above and below.
        QTest::newRow("16:9 in a square")
            << QSizeF(1000, 1000) << 16.0 / 9.0 << QRectF(0, 218.75, 1000, 562.5);
        QTest::newRow("9:16 in a square")
            << QSizeF(1000, 1000) << 9.0 / 16.0 << QRectF(218.75, 0, 562.5, 1000);
        // Here the height limits the fit: 270 * 16 / 9 = 480 wide, with (1000 - 480) / 2 = 260 on
        // either side.
        QTest::newRow("16:9 in a wide strip")
            << QSizeF(1000, 270) << 16.0 / 9.0 << QRectF(260, 0, 480, 270);
        QTest::newRow("exact fit") << QSizeF(800, 450) << 16.0 / 9.0 << QRectF(0, 0, 800, 450);
    }
    void pictureAreaIsCentredAndFits() {
        QFETCH(QSizeF, widget);
        QFETCH(double, aspect);
        QFETCH(QRectF, area);
        QCOMPARE(lumora::pictureArea(widget, aspect), area);
    }

    void layerSitsOnScreenWithCornersInHandleOrder() {
        const QRectF area = lumora::pictureArea(QSizeF(1000, 1000), 16.0 / 9.0);
        const LayerRect rect{0.5, 0.5, 0.25, 0.25};
        // Each axis is scaled by its own side of the picture: y is 218.75 + 0.5 * 562.5 = 500 and
        // the height 0.25 * 562.5 = 140.625.
        QCOMPARE(lumora::screenRect(area, rect), QRectF(500, 500, 250, 140.625));
        // The order matters beyond drawing, since the index of a corner is also the handle number
        // used for resizing.
        const auto corners = lumora::screenCorners(area, rect);
        QCOMPARE(corners[0], QPointF(500, 500));
        QCOMPARE(corners[1], QPointF(750, 500));
        QCOMPARE(corners[2], QPointF(750, 640.625));
        QCOMPARE(corners[3], QPointF(500, 640.625));
    }

    void hitTestTakesFrontmostVisibleLayer_data() {
        QTest::addColumn<bool>("backVisible");
        QTest::addColumn<bool>("frontVisible");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("hit");
        // Back (0.1, 0.1, 0.5, 0.5) and front (0.4, 0.4, 0.5, 0.5) overlap
        // around the picture point (0.5, 0.5).
        const QPointF overlap(500, 218.75 + 0.5 * 562.5);
        // The picture point (0.2, 0.2) is inside the back layer but short of the front one, which
        // starts at 0.4.
        const QPointF backOnly(200, 218.75 + 0.2 * 562.5);
        QTest::newRow("front wins") << true << true << overlap << 1;
        QTest::newRow("hidden front") << true << false << overlap << 0;
        QTest::newRow("both hidden") << false << false << overlap << -1;
        QTest::newRow("back only") << true << true << backOnly << 0;
        QTest::newRow("hidden back only") << false << true << backOnly << -1;
        // y = 100 lies above the picture, which starts at 218.75, so no layer is hit.
        QTest::newRow("letterbox bar") << true << true << QPointF(500, 100) << -1;
    }
    void hitTestTakesFrontmostVisibleLayer() {
        QFETCH(bool, backVisible);
        QFETCH(bool, frontVisible);
        QFETCH(QPointF, pos);
        QFETCH(int, hit);
        SceneDef scene;
        // Later layers lie in front, so a hit test has to prefer the highest visible index.
        scene.layers = {makeLayer(Layer::Image, {0.1, 0.1, 0.5, 0.5}, backVisible),
                        makeLayer(Layer::Text, {0.4, 0.4, 0.5, 0.5}, frontVisible)};
        QCOMPARE(lumora::layerAt(lumora::pictureArea(QSizeF(1000, 1000), 16.0 / 9.0), scene, pos),
                 hit);
    }

    // An index outside the scene, or any index without a scene, clears the selection instead of
    // being clamped or ignored.
    void selectKeepsOnlyValidIndexes_data() {
        QTest::addColumn<bool>("withScene");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::newRow("first") << true << 0 << 0;
        QTest::newRow("last") << true << 2 << 2;
        QTest::newRow("past the end") << true << 3 << -1;
        QTest::newRow("negative") << true << -5 << -1;
        QTest::newRow("none") << true << -1 << -1;
        QTest::newRow("no scene") << false << 0 << -1;
    }
    void selectKeepsOnlyValidIndexes() {
        QFETCH(bool, withScene);
        QFETCH(int, index);
        QFETCH(int, selected);
        Rig rig({makeLayer(Layer::Text, {0, 0, 1, 1}), makeLayer(Layer::Text, {0, 0, 1, 1}),
                 makeLayer(Layer::Text, {0, 0, 1, 1})});
        // Starting from a valid selection shows that a bad index really resets it to -1 and does
        // not just leave it alone.
        rig.canvas.selected = 1;
        if (!withScene) rig.canvas.scene = nullptr;
        rig.canvas.select(index);
        QCOMPARE(rig.canvas.selected, selected);
        // The callback comes exactly once in each row, also when the index was refused.
        QCOMPARE(rig.calls, QStringList{"select"});
    }

    // The selected back layer (0.5, 0.5, 0.25, 0.25) has its top-left corner
    // at (500, 500) and its bottom-right one at (750, 640.625); a text layer
    // over the whole picture lies in front of both.
    void handleBeatsLayerInFrontOnlyWithinReach_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("handle");
        QTest::addColumn<int>("selected");
        QTest::newRow("9 px right of top-left") << QPoint(509, 500) << 2 << 0 << 0;
        // Exactly 10 px still counts as within reach.
        QTest::newRow("10 px above top-left") << QPoint(500, 490) << 2 << 0 << 0;
        // Reach is measured in a straight line: 6 and 7 px give about 9.2, while 8 and 8 px in a
        // later row give about 11.3 and miss, though each axis alone is under 10.
        QTest::newRow("diagonal 9.2 px") << QPoint(506, 507) << 2 << 0 << 0;
        // The corner is at y = 640.625, so 650 is 9.375 px away and 652 in the last row is 11.375.
        QTest::newRow("9.4 px below bottom-right") << QPoint(750, 650) << 2 << 2 << 0;
        QTest::newRow("top-right") << QPoint(742, 495) << 2 << 1 << 0;
        QTest::newRow("11 px right of top-left") << QPoint(511, 500) << 1 << -1 << 1;
        QTest::newRow("diagonal 11.3 px") << QPoint(508, 508) << 1 << -1 << 1;
        QTest::newRow("11.4 px below bottom-right") << QPoint(750, 652) << 1 << -1 << 1;
    }
    void handleBeatsLayerInFrontOnlyWithinReach() {
        QFETCH(QPoint, pos);
        QFETCH(int, mode);
        QFETCH(int, handle);
        QFETCH(int, selected);
        Rig rig({makeLayer(Layer::Image, {0.5, 0.5, 0.25, 0.25}),
                 makeLayer(Layer::Text, {0, 0, 1, 1})});
        // Handles belong to the selected layer, so the back layer must be selected before its
        // corners can win over the text in front.
        rig.canvas.select(0);
        rig.calls.clear();
        rig.press(pos);
        QCOMPARE(rig.canvas.mode, mode);
        // The handle column has a meaning only for a resize; the -1 in the move rows is never
        // compared.
        if (mode == 2) QCOMPARE(rig.canvas.handle, handle);
        QCOMPARE(rig.canvas.selected, selected);
        // Grabbing a handle keeps the selection and reports nothing, while a press that reaches
        // the text layer switches to it and reports once.
        QCOMPARE(rig.count("select"), selected == 0 ? 0 : 1);
        QCOMPARE(rig.canvas.pressPos, QPointF(pos));
        // The press stores the rect of the layer it grabbed, as the base from which the drag is
        // worked out.
        COMPARE_RECT(rig.canvas.startRect, rig.rect(selected));
        rig.release(pos);
        QCOMPARE(rig.canvas.mode, 0);
    }

    // A direct select() always reports, but a press on the layer that is already selected starts a
    // move without reporting.
    void pressOnSelectedLayerKeepsSelectionQuiet() {
        Rig rig({makeLayer(Layer::Text, {0.2, 0.2, 0.4, 0.4})});
        rig.canvas.select(0);
        rig.calls.clear();
        rig.press(rig.at(0.4, 0.4));
        QCOMPARE(rig.canvas.mode, 1);
        QCOMPARE(rig.canvas.selected, 0);
        QVERIFY(rig.calls.isEmpty());
    }

    void pressOnEmptyAreaDeselects_data() {
        QTest::addColumn<QPoint>("pos");
        // The first point is about (0.9, 0.86) in the picture, well outside the layer, which ends
        // at 0.4. The second is above the picture.
        QTest::newRow("empty picture") << QPoint(900, 700);
        QTest::newRow("letterbox bar") << QPoint(500, 50);
    }
    void pressOnEmptyAreaDeselects() {
        QFETCH(QPoint, pos);
        Rig rig({makeLayer(Layer::Text, {0.1, 0.1, 0.3, 0.3})});
        rig.canvas.select(0);
        rig.calls.clear();
        rig.press(pos);
        QCOMPARE(rig.canvas.selected, -1);
        QCOMPARE(rig.canvas.mode, 0);
        QCOMPARE(rig.calls, QStringList{"select"});
        // Nothing was selected any more: a second press stays quiet.
        rig.release(pos);
        rig.press(pos);
        QCOMPARE(rig.calls, QStringList{"select"});
    }

    // The hidden layer is in front at this point and must not block the press from reaching the
    // one behind it.
    void pressOnHiddenLayerSelectsTheVisibleOneBehind() {
        Rig rig({makeLayer(Layer::Text, {0, 0, 1, 1}),
                 makeLayer(Layer::Image, {0.2, 0.2, 0.4, 0.4}, false)});
        rig.press(rig.at(0.3, 0.3));
        QCOMPARE(rig.canvas.selected, 0);
        QCOMPARE(rig.canvas.mode, 1);
    }

    void otherButtonsChangeNothing_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("right on other layer") << int(Qt::RightButton) << QPoint(700, 650);
        QTest::newRow("right on empty") << int(Qt::RightButton) << QPoint(990, 770);
        // This is exactly the top-left handle of the selected layer: x = 0.1 * 1000 and y = 218.75
        // + 0.1 * 562.5 = 275.
        QTest::newRow("right on handle") << int(Qt::RightButton) << QPoint(100, 275);
        QTest::newRow("middle on other layer") << int(Qt::MiddleButton) << QPoint(700, 650);
    }
    void otherButtonsChangeNothing() {
        QFETCH(int, button);
        QFETCH(QPoint, pos);
        Rig rig({makeLayer(Layer::Image, {0.1, 0.1, 0.4, 0.4}),
                 makeLayer(Layer::Text, {0.6, 0.6, 0.3, 0.3})});
        rig.canvas.select(0);
        rig.calls.clear();
        rig.press(pos, Qt::MouseButton(button));
        QCOMPARE(rig.canvas.selected, 0);
        QCOMPARE(rig.canvas.mode, 0);
        // Moving on with the same button held must not edit either, as no drag was started by the
        // press.
        rig.move(pos + QPoint(-300, -300), Qt::MouseButton(button));
        COMPARE_RECT(rig.rect(0), (LayerRect{0.1, 0.1, 0.4, 0.4}));
        QVERIFY(rig.calls.isEmpty());
    }

    void nullSceneMakesCanvasInert() {
        Rig rig({makeLayer(Layer::Text, {0, 0, 1, 1})});
        // Only the pointer in the canvas is cleared; the rig still owns the scene, so its layer
        // can be checked afterwards.
        rig.canvas.scene = nullptr;
        // Set directly to leave an index that no longer refers to anything, which the key and
        // mouse handlers have to tolerate.
        rig.canvas.selected = 0;
        rig.press(QPoint(500, 500));
        rig.move(QPoint(600, 600));
        QCOMPARE(rig.canvas.mode, 0);
        QVERIFY(!rig.key(Qt::Key_Right));
        rig.doubleClick(QPoint(500, 500), Qt::LeftButton);
        QVERIFY(rig.calls.isEmpty());
        COMPARE_RECT(rig.rect(0), (LayerRect{0, 0, 1, 1}));
        QVERIFY(!rig.grab().isNull());
    }

    // At least 0.05 of the picture must remain covered on each axis, measured against the picture
    // and not the layer. So x stays between 0.05 - width and 0.95, and y between 0.05 - height and
    // 0.95.
    void moveKeepsFivePercentOnThePicture_data() {
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QRectF>("expected");
        const QRectF start(0.3, 0.3, 0.4, 0.2);
        QTest::newRow("inside") << start << 0.1 << 0.08 << QRectF(0.4, 0.38, 0.4, 0.2);
        // The limit is 0.05 - 0.4 = -0.35, where only the right end of the layer still shows.
        QTest::newRow("far left") << start << -5.0 << 0.0 << QRectF(-0.35, 0.3, 0.4, 0.2);
        QTest::newRow("far right") << start << 5.0 << 0.0 << QRectF(0.95, 0.3, 0.4, 0.2);
        QTest::newRow("far up") << start << 0.0 << -5.0 << QRectF(0.3, -0.15, 0.4, 0.2);
        QTest::newRow("far down") << start << 0.0 << 5.0 << QRectF(0.3, 0.95, 0.4, 0.2);
        // The same rule holds for layers larger than the picture: 0.05 - 3 = -2.95 and 0.05 - 2 =
        // -1.95.
        QTest::newRow("oversized layer")
            << QRectF(0, 0, 3, 2) << -5.0 << -5.0 << QRectF(-2.95, -1.95, 3, 2);
    }
    void moveKeepsFivePercentOnThePicture() {
        QFETCH(QRectF, start);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(QRectF, expected);
        COMPARE_RECT(lumora::movedRect(fromQt(start), dx, dy), fromQt(expected));
    }

    // dx and dy move the dragged corner in picture fractions while the corner diagonally across
    // stays put. Kinds that keep their shape scale both sides by one factor; text and colour
    // layers follow the pointer on each axis.
    void resizeHoldsTheOppositeCorner_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<int>("handle");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<QRectF>("expected");
        const QRectF wide(0.1, 0.1, 0.4, 0.225);
        const QRectF square(0.4, 0.4, 0.2, 0.2);
        // The width grows from 0.4 to 0.6, a factor of 1.5, so the height becomes 0.225 * 1.5 =
        // 0.3375 although dy is 0.
        QTest::newRow("image wider keeps shape")
            << int(Layer::Image) << wide << 2 << 0.2 << 0.0 << QRectF(0.1, 0.1, 0.6, 0.3375);
        QTest::newRow("image taller keeps shape") << int(Layer::Image) << wide << 2 << 0.0 << 0.1
                                                  << QRectF(0.1, 0.1, 0.325 * 16 / 9, 0.325);
        // The width asks for 0.2 / 0.4 = 0.5 and the height for 0.175 / 0.225, about 0.78. The
        // larger factor wins, and the rect is placed back from its fixed bottom-right corner (0.5,
        // 0.325).
        QTest::newRow("camera from top-left, larger size wins")
            << int(Layer::Camera) << wide << 0 << 0.2 << 0.05
            << QRectF(0.5 - 0.175 * 16 / 9, 0.15, 0.175 * 16 / 9, 0.175);
        // The untouched width asks for factor 1, which beats the 0.5 from the height, so nothing
        // changes.
        QTest::newRow("camera shrunk in height only keeps its width")
            << int(Layer::Camera) << wide << 0 << 0.0 << 0.1125 << wide;
        QTest::newRow("video keeps shape")
            << int(Layer::Video) << wide << 2 << 0.2 << 0.0 << QRectF(0.1, 0.1, 0.6, 0.3375);
        QTest::newRow("screen keeps shape")
            << int(Layer::Screen) << wide << 2 << 0.2 << 0.0 << QRectF(0.1, 0.1, 0.6, 0.3375);
        QTest::newRow("text resizes freely")
            << int(Layer::Text) << wide << 2 << 0.2 << 0.0 << QRectF(0.1, 0.1, 0.6, 0.225);
        QTest::newRow("colour resizes freely")
            << int(Layer::Color) << wide << 0 << 0.05 << 0.05 << QRectF(0.15, 0.15, 0.35, 0.175);
        // The corner goes from (0.6, 0.6) to (0.3, 0.28), past the fixed corner (0.4, 0.4). The
        // rect then spans the two points, so its size stays positive.
        QTest::newRow("bottom-right past top-left flips")
            << int(Layer::Text) << square << 2 << -0.3 << -0.32 << QRectF(0.3, 0.28, 0.1, 0.12);
        QTest::newRow("top-right past left side flips")
            << int(Layer::Text) << square << 1 << -0.3 << 0.0 << QRectF(0.3, 0.4, 0.1, 0.2);
        QTest::newRow("bottom-left past top flips")
            << int(Layer::Text) << square << 3 << 0.0 << -0.3 << QRectF(0.4, 0.3, 0.2, 0.1);
        // Each side would be 0.2 - 0.199 = 0.001 and is raised to the minimum of 0.03.
        QTest::newRow("almost nothing")
            << int(Layer::Text) << square << 2 << -0.199 << -0.199 << QRectF(0.4, 0.4, 0.03, 0.03);
        // The minimum applies to each side separately and takes priority over the shape, so the
        // 16:9 proportion ends as a square in fractions.
        QTest::newRow("image almost nothing")
            << int(Layer::Image) << wide << 2 << -0.399 << -0.224 << QRectF(0.1, 0.1, 0.03, 0.03);
        // The right edge moves from 0.1 to -0.15, leaving a width of 0.05 entirely off the
        // picture. The 5 % rule then shifts the layer to x = 0, so here even the fixed edge moves.
        QTest::newRow("shrunk layer pulled back on the picture")
            << int(Layer::Text) << QRectF(-0.2, 0.1, 0.3, 0.2) << 1 << -0.25 << 0.0
            << QRectF(0.0, 0.1, 0.05, 0.2);
        QTest::newRow("no upper limit")
            << int(Layer::Text) << QRectF(0, 0, 1, 1) << 2 << 2.0 << 1.0 << QRectF(0, 0, 3, 2);
        // A width of 0 gives no ratio to keep, so even an image is resized on each axis alone.
        QTest::newRow("zero-width picture resizes freely")
            << int(Layer::Image) << QRectF(0.1, 0.1, 0, 0.2) << 2 << 0.1 << 0.0
            << QRectF(0.1, 0.1, 0.1, 0.2);
        QTest::newRow("no handle") << int(Layer::Text) << square << -1 << 0.1 << 0.1 << square;
    }
    void resizeHoldsTheOppositeCorner() {
        QFETCH(int, kind);
        QFETCH(QRectF, start);
        QFETCH(int, handle);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(QRectF, expected);
        // Whether the shape is kept is derived from the kind, so the table also pins keepsShape
        // for the six kinds it lists.
        const LayerRect r = lumora::resizedRect(fromQt(start), handle, dx, dy,
                                                lumora::keepsShape(Layer::Kind(kind)));
        COMPARE_RECT(r, fromQt(expected));
    }

    // The same arithmetic reached through real pointer events: a 1000 x 1000
    // widget, so one pixel is 1/1000 of the width and 1/562.5 of the height.
    void dragEditsTheSelectedLayer_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<int>("handle");  // -1: grab the middle and move
        QTest::addColumn<QPoint>("travel");
        QTest::addColumn<QRectF>("expected");
        const QRectF wide(0.1, 0.1, 0.4, 0.225);
        const QRectF square(0.4, 0.4, 0.2, 0.2);
        // 100 px is 0.1 of the width and 45 px is 45 / 562.5 = 0.08 of the height.
        QTest::newRow("move") << int(Layer::Text) << QRectF(0.3, 0.3, 0.4, 0.2) << -1
                              << QPoint(100, 45) << QRectF(0.4, 0.38, 0.4, 0.2);
        QTest::newRow("move far left") << int(Layer::Text) << QRectF(0.3, 0.3, 0.4, 0.2) << -1
                                       << QPoint(-3000, 0) << QRectF(-0.35, 0.3, 0.4, 0.2);
        QTest::newRow("move far right") << int(Layer::Text) << QRectF(0.3, 0.3, 0.4, 0.2) << -1
                                        << QPoint(3000, 0) << QRectF(0.95, 0.3, 0.4, 0.2);
        QTest::newRow("image keeps shape")
            << int(Layer::Image) << wide << 2 << QPoint(200, 0) << QRectF(0.1, 0.1, 0.6, 0.3375);
        QTest::newRow("text resizes freely")
            << int(Layer::Text) << wide << 2 << QPoint(200, 0) << QRectF(0.1, 0.1, 0.6, 0.225);
        // -300 px is -0.3 across and -180 / 562.5 = -0.32 down, the same flip as in the direct
        // resize test.
        QTest::newRow("flip past anchor") << int(Layer::Text) << square << 2 << QPoint(-300, -180)
                                          << QRectF(0.3, 0.28, 0.1, 0.12);
        QTest::newRow("almost nothing")
            << int(Layer::Image) << wide << 2 << QPoint(-399, -126) << QRectF(0.1, 0.1, 0.03, 0.03);
    }
    void dragEditsTheSelectedLayer() {
        QFETCH(int, kind);
        QFETCH(QRectF, start);
        QFETCH(int, handle);
        QFETCH(QPoint, travel);
        QFETCH(QRectF, expected);
        Rig rig({makeLayer(Layer::Kind(kind), start)});
        rig.canvas.select(0);
        // The start is rounded to a whole pixel. That does not disturb the expected rect, because
        // only the distance from the press enters the result.
        const QPoint from =
            handle < 0 ? rig.at(start.center().x(), start.center().y()) : rig.corner(0, handle);
        rig.press(from);
        QCOMPARE(rig.canvas.mode, handle < 0 ? 1 : 2);
        // Drops the report made by select(0), so that only the calls of the drag are compared.
        rig.calls.clear();
        // Travel counts from the press, not from the previous move.
        rig.move(from + travel / 2);
        rig.move(from + travel);
        COMPARE_RECT(rig.rect(0), fromQt(expected));
        // Each move reports a change, even one that alters nothing: in the far-left row the
        // half-way travel of -1500 px has already reached the limit.
        QCOMPARE(rig.calls, (QStringList{"change", "change"}));
        rig.release(from + travel);
        QCOMPARE(rig.canvas.mode, 0);
        // After the release a move is a hover again.
        rig.move(from, Qt::NoButton);
        COMPARE_RECT(rig.rect(0), fromQt(expected));
        QCOMPARE(rig.count("change"), 2);
    }

    void dragEditsOnlyThePosition() {
        Layer text = makeLayer(Layer::Text, {0.2, 0.2, 0.3, 0.3});
        text.name = QStringLiteral("Letrero");
        text.text = QStringLiteral("Bienvenidos");
        text.opacity = 0.5;
        Rig rig({text});
        // No select() comes first: the same press both selects the layer and starts the move.
        rig.press(rig.at(0.3, 0.3));
        rig.move(rig.at(0.3, 0.3) + QPoint(50, 50));
        Layer& edited = rig.scene.layers[0];
        // The local layer was copied into the rig, so it still holds the values from before the
        // drag.
        QVERIFY(edited.x != text.x);
        QCOMPARE(edited.name, text.name);
        QCOMPARE(edited.text, text.text);
        QCOMPARE(edited.opacity, text.opacity);
        QCOMPARE(edited.visible, true);
        QCOMPARE(edited.kind, Layer::Text);
    }

    void hoverSetsCursorAndDragKeepsIt_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("shape");
        // Selected (0.5, 0.5, 0.25, 0.25); a hidden layer at the left.
        QTest::newRow("near top-left") << QPoint(505, 505) << int(Qt::SizeFDiagCursor);
        QTest::newRow("near top-right") << QPoint(745, 505) << int(Qt::SizeFDiagCursor);
        QTest::newRow("near bottom-left") << QPoint(495, 645) << int(Qt::SizeFDiagCursor);
        QTest::newRow("over the layer") << QPoint(600, 560) << int(Qt::OpenHandCursor);
        QTest::newRow("empty picture") << QPoint(900, 300) << int(Qt::ArrowCursor);
        QTest::newRow("over a hidden layer") << QPoint(100, 300) << int(Qt::ArrowCursor);
    }
    void hoverSetsCursorAndDragKeepsIt() {
        QFETCH(QPoint, pos);
        QFETCH(int, shape);
        Rig rig({makeLayer(Layer::Image, {0.5, 0.5, 0.25, 0.25}),
                 makeLayer(Layer::Text, {0.0, 0.0, 0.3, 0.3}, false)});
        rig.canvas.select(0);
        // A shape that no row expects, so that even the arrow must have been set by the hover
        // itself.
        rig.canvas.setCursor(Qt::WaitCursor);
        rig.move(pos, Qt::NoButton);
        QCOMPARE(int(rig.canvas.cursor().shape()), shape);
        QVERIFY(rig.calls.count() == 1);  // the select above; hovering calls nothing
    }
    void cursorStaysDuringDrag() {
        Rig rig({makeLayer(Layer::Text, {0.5, 0.5, 0.25, 0.25})});
        // The hover over the letterbox bar sets the arrow, which the press and the moves with the
        // button held must leave in place.
        rig.move(QPoint(100, 100), Qt::NoButton);
        QCOMPARE(rig.canvas.cursor().shape(), Qt::ArrowCursor);
        rig.press(QPoint(600, 560));
        rig.move(QPoint(505, 505));
        rig.move(QPoint(100, 100));
        QCOMPARE(rig.canvas.cursor().shape(), Qt::ArrowCursor);
    }

    // A step is 0.005 of the picture along the axis of the key, or 0.05 with Shift. The layer then
    // obeys the same limits as a drag with the mouse.
    void arrowKeysNudgeTheSelection_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<QRectF>("expected");
        const QRectF r(0.5, 0.5, 0.2, 0.3);
        QTest::newRow("right") << int(Qt::Key_Right) << false << r << QRectF(0.505, 0.5, 0.2, 0.3);
        QTest::newRow("shift right")
            << int(Qt::Key_Right) << true << r << QRectF(0.55, 0.5, 0.2, 0.3);
        QTest::newRow("left") << int(Qt::Key_Left) << false << r << QRectF(0.495, 0.5, 0.2, 0.3);
        QTest::newRow("shift up") << int(Qt::Key_Up) << true << r << QRectF(0.5, 0.45, 0.2, 0.3);
        QTest::newRow("down") << int(Qt::Key_Down) << false << r << QRectF(0.5, 0.505, 0.2, 0.3);
        // 0.93 + 0.05 = 0.98 is cut back to 0.95.
        QTest::newRow("shift right at the edge")
            << int(Qt::Key_Right) << true << QRectF(0.93, 0.5, 0.2, 0.3)
            << QRectF(0.95, 0.5, 0.2, 0.3);
        // -0.148 - 0.005 = -0.153 is cut back to 0.05 - 0.2 = -0.15.
        QTest::newRow("left at the edge")
            << int(Qt::Key_Left) << false << QRectF(-0.148, 0.5, 0.2, 0.3)
            << QRectF(-0.15, 0.5, 0.2, 0.3);
        QTest::newRow("shift up at the edge")
            << int(Qt::Key_Up) << true << QRectF(0.5, -0.2, 0.2, 0.3)
            << QRectF(0.5, -0.25, 0.2, 0.3);
    }
    void arrowKeysNudgeTheSelection() {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QRectF, start);
        QFETCH(QRectF, expected);
        // The full-size layer shows that a nudge reaches only the selected one.
        Rig rig({makeLayer(Layer::Text, {0, 0, 1, 1}), makeLayer(Layer::Image, start)});
        rig.canvas.select(1);
        rig.calls.clear();
        QVERIFY(rig.key(key, shift ? Qt::ShiftModifier : Qt::NoModifier));
        COMPARE_RECT(rig.rect(1), fromQt(expected));
        COMPARE_RECT(rig.rect(0), (LayerRect{0, 0, 1, 1}));
        QCOMPARE(rig.calls, QStringList{"change"});
    }

    void keysWithoutSelectionOrOtherKeysPassOn_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::newRow("right without selection") << -1 << int(Qt::Key_Right);
        QTest::newRow("down without selection") << -1 << int(Qt::Key_Down);
        // Delete is not handled here even with a selection: the layer stays and the key is passed
        // on.
        QTest::newRow("delete with selection") << 0 << int(Qt::Key_Delete);
        QTest::newRow("letter with selection") << 0 << int(Qt::Key_A);
    }
    void keysWithoutSelectionOrOtherKeysPassOn() {
        QFETCH(int, selected);
        QFETCH(int, key);
        Rig rig({makeLayer(Layer::Text, {0.5, 0.5, 0.2, 0.2})});
        // Written straight to the field, because select() would record a call and spoil the check
        // for silence.
        rig.canvas.selected = selected;
        QVERIFY(!rig.key(key));
        QCOMPARE(rig.scene.layers.size(), size_t(1));
        COMPARE_RECT(rig.rect(0), (LayerRect{0.5, 0.5, 0.2, 0.2}));
        QVERIFY(rig.calls.isEmpty());
    }

    void doubleClickSelectsAndOpens_data() {
        QTest::addColumn<bool>("backVisible");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("calls");
        const QStringList opened{"select", "open"};
        QTest::newRow("visible layer behind a hidden one")
            << true << -1 << int(Qt::LeftButton) << 0 << opened;
        // Both callbacks come again for a layer that was already selected, and a button other than
        // the left one opens it too.
        QTest::newRow("already selected, right button")
            << true << 0 << int(Qt::RightButton) << 0 << opened;
        QTest::newRow("only a hidden layer there")
            << false << -1 << int(Qt::LeftButton) << -1 << QStringList();
        // Unlike a single press on an empty spot, a double click that hits nothing leaves the
        // selection as it was, here even on a hidden layer.
        QTest::newRow("nothing there keeps the selection")
            << false << 1 << int(Qt::LeftButton) << 1 << QStringList();
    }
    void doubleClickSelectsAndOpens() {
        QFETCH(bool, backVisible);
        QFETCH(int, before);
        QFETCH(int, button);
        QFETCH(int, after);
        QFETCH(QStringList, calls);
        Rig rig({makeLayer(Layer::Image, {0.1, 0.1, 0.5, 0.5}, backVisible),
                 makeLayer(Layer::Text, {0.2, 0.2, 0.2, 0.2}, false)});
        rig.canvas.selected = before;
        rig.doubleClick(rig.at(0.3, 0.3), Qt::MouseButton(button));
        QCOMPARE(rig.canvas.selected, after);
        QCOMPARE(rig.calls, calls);
        // The double-click event must not start a drag by itself.
        QCOMPARE(rig.canvas.mode, 0);
    }

    void fullDoubleClickOpensOnce() {
        Rig rig({makeLayer(Layer::Image, {0.1, 0.1, 0.5, 0.5}),
                 makeLayer(Layer::Text, {0.2, 0.2, 0.2, 0.2}, false)});
        // Sends the presses and releases as well. The first press selects the layer and starts a
        // move, so the checks below make sure that no drag is left running and the rect has not
        // shifted.
        QTest::mouseDClick(&rig.canvas, Qt::LeftButton, Qt::NoModifier, rig.at(0.3, 0.3));
        QCOMPARE(rig.canvas.selected, 0);
        QCOMPARE(rig.count("open"), 1);
        // The number of select calls is left open; what matters is that one open comes after them.
        QCOMPARE(rig.calls.last(), QStringLiteral("open"));
        QCOMPARE(rig.canvas.mode, 0);
        COMPARE_RECT(rig.rect(0), (LayerRect{0.1, 0.1, 0.5, 0.5}));
    }

    // An 800 x 550 widget puts the 16:9 picture at (0, 50, 800, 450), so
    // every edge falls on whole pixels.
    void paintsPictureFrameAndLetterbox() {
        Rig rig({makeLayer(Layer::Text, {0.25, 0.2, 0.5, 0.4})}, QSize(800, 550));
        QImage shown = rig.grab();
        QVERIFY(isColour(shown, 400, 20, background));
        QVERIFY(isColour(shown, 400, 300, background));  // no picture yet
        // The outermost pixels that still belong to the picture: rows 50 and 499, columns 0 and
        // 799.
        for (const QPoint p : {QPoint(400, 50), QPoint(400, 499), QPoint(0, 300), QPoint(799, 300)})
            QVERIFY2(isColour(shown, p.x(), p.y(), frame),
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        QVERIFY(isColour(shown, 400, 49, background));
        QVERIFY(isColour(shown, 400, 500, background));
        // With nothing selected, neither outline nor handles may appear anywhere.
        QCOMPARE(countColour(shown, selection), 0);

        // 160 x 90 has the same 16:9 shape as the area, so the image is enlarged five times and
        // fills it.
        rig.canvas.image = QImage(160, 90, QImage::Format_RGB32);
        rig.canvas.image.fill(picture);
        shown = rig.grab();
        QVERIFY(isColour(shown, 400, 300, picture));
        // Close to two opposite corners, just inside the frame, to show that the image covers the
        // whole area.
        QVERIFY(isColour(shown, 2, 52, picture));
        QVERIFY(isColour(shown, 797, 497, picture));
        // The frame is still visible on the edge row, so it has to be drawn after the picture.
        QVERIFY(isColour(shown, 400, 50, frame));
        QVERIFY(isColour(shown, 400, 20, background));
        QVERIFY(isColour(shown, 400, 530, background));
    }

    // The selected layer (0.25, 0.2, 0.5, 0.4) sits at (200, 140, 400, 180).
    void paintsSelectionOutlineAndHandles() {
        Rig rig({makeLayer(Layer::Text, {0.25, 0.2, 0.5, 0.4})}, QSize(800, 550));
        rig.canvas.image = QImage(160, 90, QImage::Format_RGB32);
        rig.canvas.image.fill(picture);
        rig.canvas.select(0);
        const QImage shown = rig.grab();

        // Looks up to 2 px to either side of an edge, along (dx, dy), so the test does not depend
        // on the exact pixel row or column the outline falls on.
        const auto edgeHit = [&](int x0, int y0, int dx, int dy) {
            for (int i = -2; i <= 2; ++i)
                if (isColour(shown, x0 + i * dx, y0 + i * dy, selection)) return true;
            return false;
        };
        QVERIFY(edgeHit(400, 140, 0, 1));  // top edge
        QVERIFY(edgeHit(400, 320, 0, 1));  // bottom edge
        QVERIFY(edgeHit(200, 230, 1, 0));  // left edge
        QVERIFY(edgeHit(600, 230, 1, 0));  // right edge
        // No fill: the picture shows inside the outline and just outside it.
        QVERIFY(isColour(shown, 400, 230, picture));
        QVERIFY(isColour(shown, 210, 230, picture));
        QVERIFY(isColour(shown, 400, 130, picture));

        // Same clockwise order as the handles. The second table gives, for each corner, the
        // diagonal step that leads into the layer.
        const QPoint corners[4] = {{200, 140}, {600, 140}, {600, 320}, {200, 320}};
        const QPoint inward[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
        for (int i = 0; i < 4; ++i) {
            const QPoint c = corners[i];
            const QString where = QStringLiteral("corner %1").arg(i);
            QVERIFY2(isColour(shown, c.x(), c.y(), selection), qPrintable(where));
            // A filled disc of diameter 12 around each corner.
            const QPoint inside = c + inward[i] * 3;
            // Three diagonal steps are 3 * 1.41, about 4.2 px, inside the radius of 6. Seven are
            // about 9.9 px, outside the disc and also 7 px clear of both outline edges.
            const QPoint outside = c + inward[i] * 7;
            QVERIFY2(isColour(shown, inside.x(), inside.y(), selection), qPrintable(where));
            QVERIFY2(isColour(shown, outside.x(), outside.y(), picture), qPrintable(where));
        }
    }

    void selectionOutlineFollowsTheDragAtOnce() {
        Rig rig({makeLayer(Layer::Text, {0.25, 0.2, 0.5, 0.4})}, QSize(800, 550));
        rig.canvas.image = QImage(160, 90, QImage::Format_RGB32);
        rig.canvas.image.fill(picture);
        rig.press(QPoint(400, 230));
        // 80 / 800 and 45 / 450 are both 0.1.
        rig.move(QPoint(480, 275));  // +0.1 of the width, +0.1 of the height
        COMPARE_RECT(rig.rect(0), (LayerRect{0.35, 0.3, 0.5, 0.4}));
        // Taken right after the move, before any event loop runs, so the outline must come from
        // the edited scene and not from an earlier state.
        const QImage shown = rig.grab();
        // The new corner is at 0.35 * 800 = 280 and 50 + 0.3 * 450 = 185. The point 3 px further
        // in on both axes is still within the handle disc.
        QVERIFY(isColour(shown, 283, 188, selection));  // new top-left handle
        QVERIFY(isColour(shown, 203, 143, picture));    // old one gone
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TstCanvas)
#include "tst_canvas.moc"
