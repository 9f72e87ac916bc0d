/*
 * Checks the form that edits one scene layer: the rows it shows for each kind, what each editor
 * writes back, and when its widgets are kept or rebuilt. Most tests build a Rig, which owns the
 * layer and a shown panel, puts recorders in place of the form's hooks and calls refresh once.
 * They then work widgets found by name and compare the layer, the position boxes and the recorded
 * calls. A layer's rectangle is in fractions of the picture while the boxes show percent with one
 * decimal, so expected values are converted between the two. A replaced form is deleted later, not
 * at once, so flushDeletes has to run before a test can tell that it is gone.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "app/i18n.h"
#include "media/media.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "scene/scene_def.h"
#include "support/layer_rect_checks.h"
#include "ui/properties_form.h"
#include "ui/properties_rules.h"

using lumora::LayerRect;

// Lets a LayerRect travel inside a QVariant, which the data columns and QFETCH need.
Q_DECLARE_METATYPE(LayerRect)

namespace {

using rectcheck::describe;
using rectcheck::sameRect;

// The default rectangle covers the whole picture. Fields not set here keep the defaults of Layer,
// and some tests count on them: fontAndSize expects a size of 56.
Layer makeLayer(Layer::Kind kind, const LayerRect& rect = {0.0, 0.0, 1.0, 1.0}) {
    Layer l;
    l.kind = kind;
    l.name = QStringLiteral("capa");
    lumora::setLayerRect(l, rect);
    return l;
}

// Everything the form may write, as one comparable text; the shared
// pictures are compared by identity.
QString snapshot(const Layer& l) {
    // Image and media enter by address, so putting in another object counts as a change even when
    // its pixels are equal.
    return QString::fromUtf8(QJsonDocument(l.toJson()).toJson(QJsonDocument::Compact)) +
           QStringLiteral(" image %1 media %2")
               .arg(quintptr(l.image.get()))
               .arg(quintptr(l.media.get()));
}

// What a form shows, row by row: "label|field", where a field is named by
// its object name or else its text.
QStringList outline(QWidget* form) {
    // A spanning row comes out as "|name", just like a row with an empty label cell, so the
    // outline does not tell those two apart.
    auto* rows = qobject_cast<QFormLayout*>(form->layout());
    // Gives a readable mismatch in the comparison instead of a crash on a null layout.
    if (!rows) return {QStringLiteral("<no form layout>")};
    // The object name wins over the text, so an editor has the same entry whatever it shows. A
    // widget with no name that is neither label nor button gives its class name in angle brackets,
    // and an empty cell gives an empty string.
    auto name = [](QLayoutItem* item) -> QString {
        if (!item || !item->widget()) return {};
        QWidget* w = item->widget();
        if (!w->objectName().isEmpty()) return w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        return QStringLiteral("<%1>").arg(QString::fromLatin1(w->metaObject()->className()));
    };
    QStringList out;
    for (int r = 0; r < rows->rowCount(); ++r) {
        if (QLayoutItem* span = rows->itemAt(r, QFormLayout::SpanningRole)) {
            out << QLatin1Char('|') + name(span);
            continue;
        }
        out << name(rows->itemAt(r, QFormLayout::LabelRole)) + QLatin1Char('|') +
                   name(rows->itemAt(r, QFormLayout::FieldRole));
    }
    return out;
}

// Gives the box the text as if typed, then ends the edit with Return.
void typeInto(QDoubleSpinBox* box, const QString& text) {
    // Selecting everything first makes the keys replace the old number. The position boxes have
    // keyboard tracking off, so Return is what reports the value: typing 50 does not first write a
    // 5.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// A shown panel with a form for `layer`, recording the hooks it calls.
struct Rig {
    QWidget panel;
    PropertiesForm* form = nullptr;
    // The form is given a pointer to this member, so tests change and read the layer here.
    Layer layer;
    // Hook calls in the order they came, such as "repaint" or "renamed Juan". Errors and notices
    // have lists of their own, so a test can tell an error box from a line of status text.
    QStringList calls;
    QStringList errors;
    QStringList notices;

    // Takes the layer by value and moves it in. A test that passes its own variable with std::move
    // has to use rig.layer from then on.
    explicit Rig(Layer l, int width = 1920, int height = 1080) : layer(std::move(l)) {
        form = new PropertiesForm(&panel);
        form->repaintCanvas = [this] { calls << QStringLiteral("repaint"); };
        form->refreshLayerList = [this] { calls << QStringLiteral("list"); };
        form->layerRenamed = [this](const Layer& renamed) {
            calls << QStringLiteral("renamed ") + renamed.name;
        };
        form->showError = [this](const std::exception& e) {
            errors << QString::fromUtf8(e.what());
        };
        form->notify = [this](const QString& text) { notices << text; };
        // Both choosers record the call and answer as if the operator had cancelled, with an empty
        // path here and an invalid colour below. No real dialog can block a test this way, and a
        // test that needs an answer sets its own.
        form->chooseImageFile = [this] {
            calls << QStringLiteral("file dialog");
            return QString();
        };
        form->chooseColour = [this](const QColor&, bool) {
            calls << QStringLiteral("colour dialog");
            return QColor();
        };
        panel.resize(520, 900);
        // Shown so that focus, mouse clicks and isVisible work on the form's widgets.
        panel.show();
        // Comes after the hooks are set, so a hook called while the form is being built is
        // recorded too; buildingWritesNothing relies on that.
        form->refresh(&layer, width, height);
    }

    // Searches only the present form, so a widget of an old form that waits for deletion is not
    // found. Null means no form, or no widget of that type and name.
    template <typename W>
    W* find(const char* name) const {
        return form->form() ? form->form()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    // For buttons known by what they show, such as the alignment arrows. Needs a built form; gives
    // the first match, or null.
    QPushButton* buttonWithText(const QString& text) const {
        for (auto* b : form->form()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // In the order X, Y, W, H and in percent: a layer with w 0.4 reads as 40 here.
    LayerRect boxes() const {
        const auto& b = form->positionBoxes();
        return {b[0]->value(), b[1]->value(), b[2]->value(), b[3]->value()};
    }
};

// Carries out every deletion queued by deleteLater, whatever the object. Plain processEvents in a
// test function does not do this, so without the call a QPointer to a replaced widget would still
// be set.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class TstPropertiesForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected rows and texts are Spanish. The language is shared by the whole process, so
    // this also undoes the switch to English made in errorsFallBackToTheStatusLine.
    void init() { lumora_i18n::language() = QStringLiteral("es"); }

    // ---- the rows of each kind -------------------------------------------

    void rowsFollowTheKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("rows");
        // The rows that text, verse and subtitle layers share, added after the rows of the kind
        // itself.
        const QStringList style = {QStringLiteral("Tipo de letra|font"),
                                   QStringLiteral("Tamaño|size"),
                                   QStringLiteral("|bold"),
                                   QStringLiteral("Color del texto|color"),
                                   QStringLiteral("Fondo (con transparencia)|background"),
                                   QStringLiteral("|shadow"),
                                   QStringLiteral("Alineación|alignment")};
        QTest::newRow("camera") << int(Layer::Camera)
                                << QStringList{
                                       QStringLiteral("|cover"),
                                       QStringLiteral("|Muestra la cámara conectada en \"Fuentes y "
                                                      "pantallas\".")};
        QTest::newRow("image") << int(Layer::Image)
                               << QStringList{QStringLiteral("|cover"),
                                              QStringLiteral("Archivo|file"),
                                              QStringLiteral("|changeImage")};
        QTest::newRow("text") << int(Layer::Text)
                              << (QStringList{QStringLiteral("Texto|text")} + style);
        QTest::newRow("video") << int(Layer::Video)
                               << QStringList{QStringLiteral("|cover"), QStringLiteral("|sound"),
                                              QStringLiteral("Origen|source"),
                                              QStringLiteral("|restartVideo")};
        QTest::newRow("screen") << int(Layer::Screen)
                                << QStringList{
                                       QStringLiteral("|cover"),
                                       QStringLiteral("|Captura la pantalla principal de este "
                                                      "equipo.")};
        QTest::newRow("color") << int(Layer::Color) << QStringList{QStringLiteral("Color|fill")};
        QTest::newRow("verse") << int(Layer::Verse)
                               << (QStringList{QStringLiteral("Cita|reference"),
                                               QStringLiteral("|findVerse"),
                                               QStringLiteral("Biblia|bible"),
                                               QStringLiteral("Texto|text")} +
                                   style);
        QTest::newRow("subtitle") << int(Layer::Subtitle)
                                  << (QStringList{QStringLiteral(
                                          "|El texto lo pone la traducción IA. Aquí eliges "
                                          "posición, tamaño, color y fondo.")} +
                                      style);
    }
    void rowsFollowTheKind() {
        QFETCH(int, kind);
        QFETCH(QStringList, rows);
        Rig rig(makeLayer(Layer::Kind(kind)));
        // The six rows that open the form of each kind, from the heading to the fit button. Whole
        // outlines are compared, so a row that is extra, missing or out of order fails.
        const QStringList common = {
            QStringLiteral("|<b>") + Layer::label(Layer::Kind(kind)) + QStringLiteral("</b>"),
            QStringLiteral("Nombre|name"),
            QStringLiteral("Posición|position"),
            QStringLiteral("Alinear en pantalla|alignGrid"),
            QStringLiteral("Opacidad|opacity"),
            QStringLiteral("|fit")};
        QCOMPARE(outline(rig.form->form()), common + rows);
    }

    void positionBoxesShowPercentWithLimits() {
        // The negative y is deliberate: a layer may start above the picture, and the box shows
        // that as -20.
        Rig rig(makeLayer(Layer::Text, {0.1, -0.2, 0.4, 0.225}));
        const auto& b = rig.form->positionBoxes();
        const char* prefixes[] = {"X ", "Y ", "W ", "H "};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(b[i]);
            QCOMPARE(b[i]->prefix(), QString::fromLatin1(prefixes[i]));
            QCOMPARE(b[i]->suffix(), QStringLiteral("%"));
            QCOMPARE(b[i]->decimals(), 1);
            QVERIFY(!b[i]->keyboardTracking());
            QVERIFY(b[i]->minimumWidth() >= 78);
        }
        // One limit is sampled from each box. The place may be negative, but the size may not go
        // down to nothing.
        QCOMPARE(b[0]->minimum(), -95.0);
        QCOMPARE(b[1]->maximum(), 95.0);
        QCOMPARE(b[2]->minimum(), 3.0);
        QCOMPARE(b[3]->maximum(), 300.0);
        COMPARE_RECT(rig.boxes(), (LayerRect{10.0, -20.0, 40.0, 22.5}));
    }

    void nothingSelectedShowsOnlyTheHint() {
        Rig rig(makeLayer(Layer::Text));
        // A null layer replaces the full form by a single row with the hint.
        rig.form->refresh(nullptr, 1920, 1080);
        QCOMPARE(outline(rig.form->form()),
                 QStringList{QStringLiteral("|Selecciona una fuente en la lista o en "
                                            "Preparación.")});
        // The boxes went away with the layer's form, so whoever reads positionBoxes has to expect
        // null while nothing is selected.
        QVERIFY(!rig.form->positionBoxes()[0]);
        // Nothing again keeps the hint; a layer again brings the full form.
        QPointer<QWidget> hint = rig.form->form();
        rig.form->refresh(nullptr, 1920, 1080);
        QCOMPARE(rig.form->form(), hint.data());
        rig.form->refresh(&rig.layer, 1920, 1080);
        QVERIFY(rig.form->positionBoxes()[0]);
        // Row 1 is the one after the heading. QStringList::value gives an empty string for a
        // missing row, so a bare hint fails here without an out-of-range access.
        QCOMPARE(outline(rig.form->form()).value(1), QStringLiteral("Nombre|name"));
    }

    // Building a form or refreshing it never edits the layer, however odd
    // its values (a font this machine lacks, a rectangle outside the boxes'
    // ranges, sizes the boxes round).
    void buildingWritesNothing_data() {
        QTest::addColumn<int>("kind");
        // Walks the enum by number, so the kinds from Camera to Subtitle must be consecutive; one
        // added after Subtitle is not covered until the end of the loop is moved.
        for (int k = Layer::Camera; k <= Layer::Subtitle; ++k)
            QTest::newRow(qPrintable(Layer::label(Layer::Kind(k)))) << k;
    }
    void buildingWritesNothing() {
        QFETCH(int, kind);
        // Neither 0.12345 nor 0.28125 fits into one decimal of percent. A box that wrote back what
        // it shows would turn the width of 28.125 % into 0.281.
        Layer l = makeLayer(Layer::Kind(kind), {0.12345, -1.5, 0.28125, 0.0201});
        l.font = QStringLiteral("Lumora Missing Font");
        l.opacity = 0.29;
        // Left plus top in Qt's flags. The alignment box stores only vertically centred values, so
        // a write during the build would change this number.
        l.align = 33;
        l.size = 57;
        l.reference = QString::fromUtf8("Juan 3:16 · RVR1909");
        l.text = QStringLiteral("texto");
        // Image and media are set for every kind, so the snapshot notices if building the form
        // replaces or drops either one.
        l.image = std::make_shared<lumora::Frame>(4, 3);
        l.media = std::make_shared<Media>();
        // Taken before the layer moves into the Rig. Moving a shared pointer keeps the address it
        // holds, so the later snapshots can still be compared with this one.
        const QString before = snapshot(l);
        Rig rig(std::move(l));
        QCOMPARE(snapshot(rig.layer), before);
        // Covers both ways through refresh: this call finds the same layer and updates the widgets
        // in place, while the one after invalidate builds them anew.
        rig.form->refresh(&rig.layer, 1920, 1080);
        rig.form->invalidate();
        rig.form->refresh(&rig.layer, 1920, 1080);
        // Lets queued events run, so a write that arrives late is caught as well.
        QCoreApplication::processEvents();
        QCOMPARE(snapshot(rig.layer), before);
        QVERIFY(rig.calls.isEmpty());
    }

    // ---- position boxes ---------------------------------------------------

    void positionBoxesWrite_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<LayerRect>("start");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<LayerRect>("expected");
        // W goes from 40 to 50, a factor of 1.25, so h becomes 0.225 * 1.25 = 0.28125.
        QTest::newRow("W on an image keeps its shape")
            << int(Layer::Image) << LayerRect{0.1, 0.1, 0.4, 0.225} << 2 << "50"
            << LayerRect{0.1, 0.1, 0.5, 0.28125};
        QTest::newRow("W on a text changes only w")
            << int(Layer::Text) << LayerRect{0.1, 0.1, 0.4, 0.225} << 2 << "50"
            << LayerRect{0.1, 0.1, 0.5, 0.225};
        // H goes from 22.5 to 45, a factor of 2, so w doubles from 0.4 to 0.8.
        QTest::newRow("H on a video scales w")
            << int(Layer::Video) << LayerRect{0.1, 0.1, 0.4, 0.225} << 3 << "45"
            << LayerRect{0.1, 0.1, 0.8, 0.45};
        QTest::newRow("H on a colour changes only h")
            << int(Layer::Color) << LayerRect{0.1, 0.1, 0.4, 0.225} << 3 << "45"
            << LayerRect{0.1, 0.1, 0.4, 0.45};
        // 28.125 % shows as 28.1 %: moving must not take the rounded value.
        QTest::newRow("X keeps an unrounded size")
            << int(Layer::Image) << LayerRect{0.1, 0.1, 0.5, 0.28125} << 0 << "20"
            << LayerRect{0.2, 0.1, 0.5, 0.28125};
        QTest::newRow("X accepts -95") << int(Layer::Text) << LayerRect{0.1, 0.1, 0.4, 0.2} << 0
                                       << "-95" << LayerRect{-0.95, 0.1, 0.4, 0.2};
        QTest::newRow("W accepts 300") << int(Layer::Text) << LayerRect{0.1, 0.1, 0.4, 0.2} << 2
                                       << "300" << LayerRect{0.1, 0.1, 3.0, 0.2};
        // The lowest W the box takes. From 50 to 3 is a factor of 0.06, and since a screen keeps
        // its shape, h follows from 0.5 to 0.03, which the boxes must still be able to show.
        QTest::newRow("W accepts 3 on a screen")
            << int(Layer::Screen) << LayerRect{0.0, 0.0, 0.5, 0.5} << 2 << "3"
            << LayerRect{0.0, 0.0, 0.03, 0.03};
    }
    void positionBoxesWrite() {
        QFETCH(int, kind);
        QFETCH(LayerRect, start);
        QFETCH(int, box);
        QFETCH(QString, typed);
        QFETCH(LayerRect, expected);
        Rig rig(makeLayer(Layer::Kind(kind), start));
        QPointer<QWidget> form = rig.form->form();
        typeInto(rig.form->positionBoxes()[box], typed);
        COMPARE_RECT(lumora::layerRect(rig.layer), expected);
        // The boxes show what was stored, and the canvas was told once.
        const LayerRect shown{
            std::round(expected.x * 1000) / 10, std::round(expected.y * 1000) / 10,
            std::round(expected.w * 1000) / 10, std::round(expected.h * 1000) / 10};
        // Rounds a fraction to percent with one decimal: 0.28125 * 1000 is 281.25, rounded 281,
        // and divided by 10 gives 28.1.
        COMPARE_RECT(rig.boxes(), shown);
        // One repaint even where W and H both change: the box that follows is set by the form and
        // must not count as a second edit.
        QCOMPARE(rig.calls, QStringList{QStringLiteral("repaint")});
        // The box being typed in belongs to this form, so writing a value must not replace the
        // form.
        QCOMPARE(rig.form->form(), form.data());
    }

    void shapeRuleWhenBothChange() {
        // Both W and H differ: H decides and w follows it.
        const LayerRect stored{0.0, 0.0, 0.4, 0.225};
        // The percents the boxes showed before the edit. Each call below passes the stored
        // fractions, these, the percents now in the boxes, and whether the shape is kept.
        const LayerRect shown{0.0, 0.0, 40.0, 22.5};
        // H went from 22.5 to 45, so w is 0.4 * 2 = 0.8 and the 50 entered for W is dropped. In
        // the next call the shape is free and both numbers are taken as they are.
        COMPARE_RECT(lumora::rectFromBoxes(stored, shown, {0.0, 0.0, 50.0, 45.0}, true),
                     (LayerRect{0.0, 0.0, 0.8, 0.45}));
        COMPARE_RECT(lumora::rectFromBoxes(stored, shown, {0.0, 0.0, 50.0, 45.0}, false),
                     (LayerRect{0.0, 0.0, 0.5, 0.45}));
        // A layer without a height cannot be scaled from it.
        COMPARE_RECT(lumora::rectFromBoxes({0.0, 0.0, 0.4, 0.0}, {0.0, 0.0, 40.0, 0.0},
                                           {0.0, 0.0, 40.0, 10.0}, true),
                     (LayerRect{0.0, 0.0, 0.4, 0.1}));
    }

    // ---- alignment grid, opacity, fit --------------------------------------

    void alignGridPlacesTheLayer_data() {
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<LayerRect>("expected");
        // Centring leaves half of the free space on each side: (1 - 0.4) / 2 = 0.3 across and (1 -
        // 0.3) / 2 = 0.35 down. At the right and bottom edges the place is 1 minus the size, so
        // 0.6 and 0.7.
        QTest::newRow("centre") << QStringLiteral("●") << LayerRect{0.3, 0.35, 0.4, 0.3};
        QTest::newRow("bottom right") << QStringLiteral("↘") << LayerRect{0.6, 0.7, 0.4, 0.3};
        QTest::newRow("top left") << QStringLiteral("↖") << LayerRect{0.0, 0.0, 0.4, 0.3};
        QTest::newRow("top") << QStringLiteral("↑") << LayerRect{0.3, 0.0, 0.4, 0.3};
        QTest::newRow("left") << QStringLiteral("←") << LayerRect{0.0, 0.35, 0.4, 0.3};
        QTest::newRow("bottom left") << QStringLiteral("↙") << LayerRect{0.0, 0.7, 0.4, 0.3};
    }
    void alignGridPlacesTheLayer() {
        QFETCH(QString, arrow);
        QFETCH(LayerRect, expected);
        // Starts at a place that none of the arrows leads to, so a button that does nothing fails
        // in each row.
        Rig rig(makeLayer(Layer::Text, {0.05, 0.05, 0.4, 0.3}));
        QPushButton* b = rig.buttonWithText(arrow);
        QVERIFY(b);
        QCOMPARE(b->size(), QSize(30, 26));
        QCOMPARE(b->toolTip(), QStringLiteral("Alinear"));
        QTest::mouseClick(b, Qt::LeftButton);
        COMPARE_RECT(lumora::layerRect(rig.layer), expected);
        // Only the place may change; the size stays 40 by 30 percent in each row.
        COMPARE_RECT(rig.boxes(), (LayerRect{expected.x * 100, expected.y * 100, 40.0, 30.0}));
        QCOMPARE(rig.calls, QStringList{QStringLiteral("repaint")});
    }

    void opacitySlider_data() {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("position");
        // The slider cuts off instead of rounding: 55.7 shows as 55.
        QTest::newRow("0.557 shows 55") << 0.557 << 55;
        // In floating point 0.29 * 100 comes out just below 29, and 0.57 * 100 just below 57.
        // Plain truncation would show 28 and 56, so the conversion has to allow for that error.
        QTest::newRow("0.29 shows 29") << 0.29 << 29;
        QTest::newRow("0.57 shows 57") << 0.57 << 57;
        QTest::newRow("full") << 1.0 << 100;
        QTest::newRow("none") << 0.0 << 0;
    }
    void opacitySlider() {
        QFETCH(double, opacity);
        QFETCH(int, position);
        Layer l = makeLayer(Layer::Image);
        l.opacity = opacity;
        Rig rig(std::move(l));
        auto* slider = rig.find<QSlider>("opacity");
        QVERIFY(slider);
        QCOMPARE(slider->value(), position);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        // setValue emits the same signal as a drag, so the layer is written just as if the
        // operator had moved the slider.
        slider->setValue(40);
        QCOMPARE(rig.layer.opacity, 0.4);
        // Every slider position stored comes back on the same position.
        for (int v = 0; v <= 100; ++v) {
            slider->setValue(v);
            QCOMPARE(lumora::opacitySliderValue(rig.layer.opacity), v);
        }
    }

    void fitToFullScreen_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("source");  // decoded image or source frame; empty: none
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<LayerRect>("expected");
        // The image is narrower than the picture: (4/3) / (16/9) = 0.75 of the width at full
        // height, with (1 - 0.75) / 2 = 0.125 left free on each side.
        QTest::newRow("4:3 image in 16:9") << int(Layer::Image) << QSize(800, 600)
                                           << QSize(1920, 1080) << LayerRect{0.125, 0.0, 0.75, 1.0};
        // The image is wider than the picture, so the width is full and the height is 16/21, about
        // 0.762, with about 0.119 free above and below.
        const double h21 = (16.0 / 9.0) / (21.0 / 9.0);
        QTest::newRow("21:9 image in 16:9")
            << int(Layer::Image) << QSize(2100, 900) << QSize(1920, 1080)
            << LayerRect{0.0, (1 - h21) / 2, 1.0, h21};
        // The picture is 9:16 and the video 16:9, so the height is (9/16) / (16/9) = 81/256, about
        // 0.316.
        const double hPortrait = (1080.0 / 1920.0) / (16.0 / 9.0);
        QTest::newRow("16:9 video in a portrait picture")
            << int(Layer::Video) << QSize(1920, 1080) << QSize(1080, 1920)
            << LayerRect{0.0, (1 - hPortrait) / 2, 1.0, hPortrait};
        // With no frame there is no shape to keep, so the layer takes the whole picture.
        QTest::newRow("camera without a source fills the picture")
            << int(Layer::Camera) << QSize() << QSize(1920, 1080) << LayerRect{0, 0, 1, 1};
        QTest::newRow("image not decoded fills the picture")
            << int(Layer::Image) << QSize() << QSize(1920, 1080) << LayerRect{0, 0, 1, 1};
        // This layer does have an image of 800 by 600, yet it is stretched over the whole picture:
        // the kind decides whether the shape counts.
        QTest::newRow("text fills the picture")
            << int(Layer::Text) << QSize(800, 600) << QSize(1920, 1080) << LayerRect{0, 0, 1, 1};
    }
    void fitToFullScreen() {
        QFETCH(int, kind);
        QFETCH(QSize, source);
        QFETCH(QSize, picture);
        QFETCH(LayerRect, expected);
        Layer l = makeLayer(Layer::Kind(kind), {0.3, 0.3, 0.2, 0.2});
        // An empty size leaves image and media unset, which is the state of a layer whose source
        // is not there.
        if (!source.isEmpty()) {
            // A still picture has its size in image, a moving one in the frame of its media, so
            // the rows reach both places the form may read it from.
            if (kind == Layer::Image || kind == Layer::Text) {
                l.image = std::make_shared<lumora::Frame>(source.width(), source.height());
            } else {
                l.media = std::make_shared<Media>();
                l.media->frame = lumora::Frame(source.width(), source.height());
            }
        }
        // The picture size reaches the form through refresh, and the fit has to follow it: the
        // portrait row passes 1080 by 1920.
        Rig rig(std::move(l), picture.width(), picture.height());
        QPointer<QWidget> form = rig.form->form();
        QTest::mouseClick(rig.find<QPushButton>("fit"), Qt::LeftButton);
        COMPARE_RECT(lumora::layerRect(rig.layer), expected);
        COMPARE_RECT(
            rig.boxes(),
            (LayerRect{std::round(expected.x * 1000) / 10, std::round(expected.y * 1000) / 10,
                       std::round(expected.w * 1000) / 10, std::round(expected.h * 1000) / 10}));
        QCOMPARE(rig.form->form(), form.data());
        QVERIFY(rig.errors.isEmpty());
    }

    // ---- rebuilding ---------------------------------------------------------

    // A drag on the real Preview canvas moves X and Y live; the form and its
    // widgets stay the same objects and none is made or destroyed.
    void dragMovesTheBoxesWithoutRebuilding() {
        SceneDef scene;
        scene.layers.push_back(makeLayer(Layer::Image, {0.1, 0.1, 0.4, 0.3}));
        Canvas canvas;
        canvas.scene = &scene;
        QWidget panel;
        auto* form = new PropertiesForm(&panel);
        // Looks the layer up by index at each call instead of keeping a pointer into the list,
        // which could go stale when layers are added. A negative index means that nothing is
        // selected.
        auto selected = [&]() -> Layer* {
            return canvas.selected >= 0 ? &scene.layers[canvas.selected] : nullptr;
        };
        form->currentLayer = selected;
        // Every step of a drag ends in a refresh for the same layer, so refresh has to update the
        // boxes in place. Rebuilding here would throw away the widgets at each move of the mouse.
        canvas.onChange = [&] { form->refresh(selected(), 1920, 1080); };
        canvas.onSelect = [&] { form->refresh(selected(), 1920, 1080); };
        canvas.resize(800, 450);
        canvas.show();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));

        // The picture may not fill the widget, so points are given as fractions of the picture
        // area and only then turned into widget pixels.
        const QRectF area = lumora::pictureArea(QSizeF(canvas.size()), canvas.aspect);
        auto at = [&](double fx, double fy) {
            return QPointF(area.x() + fx * area.width(), area.y() + fy * area.height()).toPoint();
        };
        // The centre of the layer, 0.1 + 0.4 / 2 and 0.1 + 0.3 / 2, well away from its edges, so
        // the drag moves the layer and does not resize it.
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(0.3, 0.25));
        // The form has not been refreshed before the press, so the boxes exist only because the
        // press selected the layer.
        QVERIFY(form->positionBoxes()[0]);
        QPointer<QWidget> built = form->form();
        QPointer<QDoubleSpinBox> xBox = form->positionBoxes()[0];
        QPointer<QLineEdit> name = built->findChild<QLineEdit*>(QStringLiteral("name"));
        // The addresses of all the widgets once the form is built. Comparing the list again after
        // the drag shows one that was added, removed or replaced.
        const auto widgets = panel.findChildren<QWidget*>();

        for (int step = 1; step <= 5; ++step) {
            // Each step goes 0.04 right and 0.02 down, so the fifth ends at (0.5, 0.35), where the
            // button is released.
            const QPointF pos = at(0.3 + 0.04 * step, 0.25 + 0.02 * step);
            // Built by hand because the event has to say that the left button is held. For a move,
            // the changed button is none and the held one is given separately.
            QMouseEvent move(QEvent::MouseMove, pos, canvas.mapToGlobal(pos), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&canvas, &move);
            const Layer& l = scene.layers[0];
            // Compared with the layer after each step, not just at the end, so the boxes have to
            // follow the drag live.
            QCOMPARE(form->positionBoxes()[0]->value(), std::round(l.x * 1000) / 10);
            QCOMPARE(form->positionBoxes()[1]->value(), std::round(l.y * 1000) / 10);
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(0.5, 0.35));
        // Carries out pending deletions first, so a widget dropped during the drag would be
        // missing in the checks below.
        flushDeletes();
        // The pointer went 0.2 of the width to the right, which puts x near 0.3; the bound leaves
        // room for rounding to whole pixels.
        QVERIFY(scene.layers[0].x > 0.25);
        QCOMPARE(form->form(), built.data());
        QCOMPARE(form->positionBoxes()[0], xBox.data());
        QVERIFY(name);
        QCOMPARE(panel.findChildren<QWidget*>(), widgets);
        // The boxes were set quietly: the size the drag kept is exact.
        QCOMPARE(scene.layers[0].w, 0.4);
    }

    void rebuildsOnlyForAnotherLayerOrKind_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("same layer moved") << "move" << false;
        QTest::newRow("same layer renamed") << "rename" << false;
        QTest::newRow("another layer") << "other" << true;
        QTest::newRow("kind changed") << "kind" << true;
        QTest::newRow("forced") << "invalidate" << true;
        QTest::newRow("nothing selected") << "none" << true;
    }
    void rebuildsOnlyForAnotherLayerOrKind() {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        Rig rig(makeLayer(Layer::Image, {0.1, 0.1, 0.4, 0.3}));
        Layer other = makeLayer(Layer::Image);
        QPointer<QWidget> before = rig.form->form();
        QPointer<QDoubleSpinBox> box = rig.form->positionBoxes()[0];
        // What refresh gets in the end. Only the rows "other" and "none" change it; the rest alter
        // the layer or the form and pass the same pointer again.
        Layer* next = &rig.layer;
        if (change == QLatin1String("move"))
            rig.layer.x = 0.5;
        else if (change == QLatin1String("rename"))
            rig.layer.name = QStringLiteral("otro");
        else if (change == QLatin1String("other"))
            next = &other;
        else if (change == QLatin1String("kind"))
            rig.layer.kind = Layer::Text;
        else if (change == QLatin1String("invalidate"))
            rig.form->invalidate();
        else
            next = nullptr;
        rig.form->refresh(next, 1920, 1080);
        flushDeletes();
        // A QPointer turns null when its object is destroyed, so null means rebuilt. Comparing
        // addresses would not do, since a new widget may be placed where the old one was.
        QCOMPARE(before.isNull(), rebuilt);
        QCOMPARE(box.isNull(), rebuilt);
        // The form remembers the layer it was built for, and null while it shows the hint.
        QCOMPARE(rig.form->builtLayer(), next);
        if (!rebuilt) QCOMPARE(rig.form->positionBoxes()[0]->value(), rig.layer.x * 100);
        // One form and one stretch in the panel, whatever happened.
        QCOMPARE(rig.panel.layout()->count(), 2);
    }

    // Widgets of an old form still waiting for deletion write nowhere.
    void oldEditorsAreCutOff() {
        Rig rig(makeLayer(Layer::Text, {0.1, 0.1, 0.4, 0.3}));
        Layer other = makeLayer(Layer::Text, {0.2, 0.2, 0.2, 0.2});
        // Kept from before the refresh, since positionBoxes and find lead only to the widgets of
        // the present form.
        QPointer<QDoubleSpinBox> oldW = rig.form->positionBoxes()[2];
        QPointer<QLineEdit> oldName = rig.find<QLineEdit>("name");
        rig.form->refresh(&other, 1920, 1080);
        // The deletions have not been carried out yet: the old widgets are alive but hidden, and
        // that is the state under test.
        QVERIFY(oldW && oldName);
        QVERIFY(!oldW->isVisible());
        // A hidden box still emits its signals when its value changes, so only a cut connection
        // keeps this from reaching a layer.
        oldW->setValue(90.0);
        QTest::keyClicks(oldName, QStringLiteral("x"));
        // Both layers are checked, because an old editor could write to the layer it was made for
        // or to the one selected now.
        COMPARE_RECT(lumora::layerRect(rig.layer), (LayerRect{0.1, 0.1, 0.4, 0.3}));
        COMPARE_RECT(lumora::layerRect(other), (LayerRect{0.2, 0.2, 0.2, 0.2}));
        QCOMPARE(other.name, QStringLiteral("capa"));
        QVERIFY(rig.calls.isEmpty());
        flushDeletes();
        QVERIFY(!oldW && !oldName);
    }

    // Editors act on the selection of the moment; with none they do nothing.
    void editorsWriteTheCurrentSelection() {
        Rig rig(makeLayer(Layer::Text, {0.1, 0.1, 0.4, 0.3}));
        Layer* selected = nullptr;
        // With this hook set, edits go to the layer it returns and not to the one given to
        // refresh. Null stands for no selection, although the form still shows the editors.
        rig.form->currentLayer = [&selected] { return selected; };
        QTest::keyClicks(rig.find<QLineEdit>("name"), QStringLiteral("X"));
        QTest::mouseClick(rig.buttonWithText(QStringLiteral("●")), Qt::LeftButton);
        QCOMPARE(rig.layer.name, QStringLiteral("capa"));
        COMPARE_RECT(lumora::layerRect(rig.layer), (LayerRect{0.1, 0.1, 0.4, 0.3}));
        QVERIFY(rig.calls.isEmpty());
        selected = &rig.layer;
        QTest::keyClicks(rig.find<QLineEdit>("name"), QStringLiteral("Y"));
        // The field kept the X typed while nothing was selected, and an edit writes the whole text
        // of the field, so both letters arrive together.
        QCOMPARE(rig.layer.name, QStringLiteral("capaXY"));
    }

    // ---- kind editors ---------------------------------------------------------

    void nameAndTextEditors() {
        Rig rig(makeLayer(Layer::Verse));
        auto* name = rig.find<QLineEdit>("name");
        // Clearing from code emits textChanged but not textEdited. The count of four below fits
        // the four typed letters, so this step must not be reported as a rename.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Juan"));
        QCOMPARE(rig.layer.name, QStringLiteral("Juan"));
        QCOMPARE(rig.calls.last(), QStringLiteral("renamed Juan"));
        QCOMPARE(rig.calls.size(), 4);  // every edit, at once

        auto* text = rig.find<QPlainTextEdit>("text");
        QVERIFY(text->maximumHeight() <= 64);
        // Of 2500 letters, a line break and "fin", only the first 2000 characters are stored. The
        // shorter text that follows shows that line breaks within the limit are kept.
        text->setPlainText(QString(2500, QLatin1Char('a')) + QStringLiteral("\nfin"));
        QCOMPARE(rig.layer.text, QString(2000, QLatin1Char('a')));
        text->setPlainText(QStringLiteral("Porque de tal manera\namó Dios"));
        QCOMPARE(rig.layer.text, QStringLiteral("Porque de tal manera\namó Dios"));
    }

    void fontAndSize() {
        Rig rig(makeLayer(Layer::Subtitle));
        auto* font = rig.find<QFontComboBox>("font");
        QVERIFY2(font->count() >= 2, "the test needs two installed font families");
        // Goes to an index other than the current one, since choosing the same one again emits no
        // signal and would write nothing.
        font->setCurrentIndex(font->currentIndex() == 0 ? 1 : 0);
        QCOMPARE(rig.layer.font, font->currentFont().family());
        auto* size = rig.find<QSpinBox>("size");
        QCOMPARE(size->minimum(), 8);
        QCOMPARE(size->maximum(), 400);
        QCOMPARE(size->value(), 56);
        size->setValue(72);
        QCOMPARE(rig.layer.size, 72);
    }

    void checkBoxesWriteTheirField_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("check");
        QTest::newRow("text bold") << int(Layer::Text) << "bold";
        QTest::newRow("verse shadow") << int(Layer::Verse) << "shadow";
        QTest::newRow("subtitle bold") << int(Layer::Subtitle) << "bold";
        QTest::newRow("camera cover") << int(Layer::Camera) << "cover";
        QTest::newRow("image cover") << int(Layer::Image) << "cover";
        QTest::newRow("screen cover") << int(Layer::Screen) << "cover";
        QTest::newRow("video cover") << int(Layer::Video) << "cover";
        QTest::newRow("video sound") << int(Layer::Video) << "sound";
    }
    void checkBoxesWriteTheirField() {
        QFETCH(int, kind);
        QFETCH(QString, check);
        Rig rig(makeLayer(Layer::Kind(kind)));
        // Returns a reference into the layer, so each call reads the value of that moment. A name
        // other than bold, shadow and sound stands for cover.
        auto field = [&]() -> bool& {
            if (check == QLatin1String("bold")) return rig.layer.bold;
            if (check == QLatin1String("shadow")) return rig.layer.shadow;
            if (check == QLatin1String("sound")) return rig.layer.sound;
            return rig.layer.cover;
        };
        auto* box = rig.find<QCheckBox>(qPrintable(check));
        QVERIFY(box);
        // Starts from whatever the default is. The test checks that the box shows it, then that
        // one click flips it and a second brings it back.
        const bool start = field();
        QCOMPARE(box->isChecked(), start);
        // On the indicator: the middle of a wide row may miss the box.
        const QPoint indicator(6, box->height() / 2);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator);
        QCOMPARE(field(), !start);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator);
        QCOMPARE(field(), start);
    }

    void alignmentChoice_data() {
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("stored");
        // The numbers are Qt's alignment flags: 33 is left (1) plus top (32), and 130 is right (2)
        // plus vertical centre (128). A choice therefore replaces the vertical part as well.
        QTest::newRow("left top shows Left; Right stores 130") << 33 << 0 << 2 << 130;
        QTest::newRow("right bottom shows Right; Left stores 129") << 66 << 2 << 0 << 129;
        QTest::newRow("centred shows Centre; Left stores 129") << 132 << 1 << 0 << 129;
        // 3 is left (1) plus right (2) at once, and left wins. The stored 132 is horizontal centre
        // (4) plus vertical centre (128).
        QTest::newRow("left and right set shows Left") << 3 << 0 << 1 << 132;
        // 32 has no horizontal flag at all, and that case shows as Centre.
        QTest::newRow("top only shows Centre") << 32 << 1 << 2 << 130;
    }
    void alignmentChoice() {
        QFETCH(int, align);
        QFETCH(int, shown);
        QFETCH(int, chosen);
        QFETCH(int, stored);
        Layer l = makeLayer(Layer::Subtitle);
        l.align = align;
        Rig rig(std::move(l));
        auto* choice = rig.find<QComboBox>("alignment");
        QCOMPARE(choice->count(), 3);
        QCOMPARE(choice->itemText(0), QStringLiteral("Izquierda"));
        QCOMPARE(choice->itemText(2), QStringLiteral("Derecha"));
        QCOMPARE(choice->currentIndex(), shown);
        // Showing 33 as Left must not rewrite it as 129; the stored value changes only when a
        // choice is made.
        QCOMPARE(rig.layer.align, align);
        choice->setCurrentIndex(chosen);
        QCOMPARE(rig.layer.align, stored);
    }

    void colourButtons_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("alpha");
        // The last column tells whether the dialog has to offer transparency; of these buttons
        // only the backgrounds ask for it.
        QTest::newRow("text colour") << int(Layer::Text) << "color" << false;
        QTest::newRow("text background") << int(Layer::Text) << "background" << true;
        QTest::newRow("subtitle background") << int(Layer::Subtitle) << "background" << true;
        QTest::newRow("colour fill") << int(Layer::Color) << "fill" << false;
    }
    void colourButtons() {
        QFETCH(int, kind);
        QFETCH(QString, button);
        QFETCH(bool, alpha);
        Rig rig(makeLayer(Layer::Kind(kind)));
        auto field = [&]() -> QColor& {
            if (button == QLatin1String("color")) return rig.layer.color;
            if (button == QLatin1String("background")) return rig.layer.background;
            return rig.layer.fill;
        };
        // A copy, because field gives a reference and the colour behind it changes later in the
        // test.
        const QColor start = field();
        auto* b = rig.find<QPushButton>(qPrintable(button));
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("■"));
        QVERIFY(b->minimumHeight() >= 36);
        // QColor::name gives #rrggbb without alpha, so a half transparent background still shows
        // as a solid swatch.
        QCOMPARE(
            b->styleSheet(),
            QStringLiteral("QPushButton{background:%1;border:1px solid #88a;}").arg(start.name()));

        QColor offered;
        // Starts as the opposite of the expected value, so the check fails if the hook is never
        // asked.
        bool askedAlpha = !alpha;
        QColor answer;  // invalid: the operator cancels
        rig.form->chooseColour = [&](const QColor& current, bool withAlpha) {
            offered = current;
            askedAlpha = withAlpha;
            return answer;
        };
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(offered, start);
        QCOMPARE(askedAlpha, alpha);
        // An invalid colour counts as a cancelled dialog and must leave the field as it was.
        QCOMPARE(field(), start);

        // The alpha of 0x78 is stored in each row, even where the dialog was not asked to offer
        // it: the form takes the colour as the hook returns it.
        answer = QColor(0x12, 0x34, 0x56, 0x78);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(field(), answer);
        // The button shows the colour without its alpha.
        QCOMPARE(b->styleSheet(),
                 QStringLiteral("QPushButton{background:#123456;border:1px solid #88a;}"));
        QVERIFY(rig.errors.isEmpty());
    }

    // ---- verse reference --------------------------------------------------------

    void verseFieldSplitsAtTheDot_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("bible");
        QTest::newRow("reference and Bible")
            << QString::fromUtf8("Juan 3:16 · RVR1909") << "Juan 3:16"
            << "RVR1909";
        QTest::newRow("no Bible") << "Juan 3:16"
                                  << "Juan 3:16"
                                  << "";
        // The text is cut at the first dot that has spaces around it. What follows goes to the
        // Bible label whole, further dots included.
        QTest::newRow("first dot only") << QString::fromUtf8("Salmos 23 · API.Bible · extra")
                                        << "Salmos 23" << QString::fromUtf8("API.Bible · extra");
        // The spaces belong to the separator, so this text stays in the field and the label is
        // empty.
        QTest::newRow("a dot without spaces is not a separator")
            << QString::fromUtf8("Juan·3") << QString::fromUtf8("Juan·3") << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void verseFieldSplitsAtTheDot() {
        QFETCH(QString, reference);
        QFETCH(QString, field);
        QFETCH(QString, bible);
        Layer l = makeLayer(Layer::Verse);
        l.reference = reference;
        Rig rig(std::move(l));
        auto* edit = rig.find<QLineEdit>("reference");
        QCOMPARE(edit->text(), field);
        QCOMPARE(edit->placeholderText(), QStringLiteral("Juan 3:16"));
        QCOMPARE(rig.find<QLabel>("bible")->text(), bible);
    }

    // Return reports on the status line only; the button also shows a box.
    void verseLookupFromFieldAndButton() {
        Rig rig(makeLayer(Layer::Verse));
        QStringList asked;
        bool failing = false;
        // Records the reference before it may throw, so failing lookups are noted in asked too.
        rig.form->lookupVerse = [&](const QString& reference) {
            asked << reference;
            if (failing) throw std::runtime_error("Referencia no reconocida");
        };
        auto* edit = rig.find<QLineEdit>("reference");
        QTest::keyClicks(edit, QStringLiteral("Juan 3:16"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::mouseClick(rig.find<QPushButton>("findVerse"), Qt::LeftButton);
        // Return and the button each look up the text in the field once, which gives two equal
        // entries.
        QCOMPARE(asked, (QStringList{QStringLiteral("Juan 3:16"), QStringLiteral("Juan 3:16")}));
        QVERIFY(rig.errors.isEmpty() && rig.notices.isEmpty());

        failing = true;
        // The lookup throws inside a signal handler. The form has to catch it there, since Qt does
        // not support exceptions that pass through its event handling.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(rig.notices, QStringList{QStringLiteral("Referencia no reconocida")});
        QVERIFY(rig.errors.isEmpty());
        QTest::mouseClick(rig.find<QPushButton>("findVerse"), Qt::LeftButton);
        QCOMPARE(rig.errors, QStringList{QStringLiteral("Referencia no reconocida")});
    }

    // The window's lookup replaces the text and forces a rebuild from inside
    // the field's own Return: the form comes back with the new values.
    void lookupRebuildsFromInsideItsOwnSignal() {
        Rig rig(makeLayer(Layer::Verse));
        rig.form->lookupVerse = [&](const QString&) {
            rig.layer.text = QStringLiteral("Porque de tal manera amó Dios al mundo");
            rig.layer.reference = QString::fromUtf8("Juan 3:16 · RVR1909");
            // Needed because the layer and its kind are the same as before: refresh alone would
            // keep the old widgets.
            rig.form->invalidate();
            // Replaces the form while the old field is still in the middle of its own signal. The
            // old widgets must therefore outlive this call, and deleting them at once would pull
            // the field away from under its caller.
            rig.form->refresh(&rig.layer, 1920, 1080);
        };
        QPointer<QLineEdit> edit = rig.find<QLineEdit>("reference");
        QTest::keyClicks(edit, QStringLiteral("Juan 3:16"));
        QTest::keyClick(edit, Qt::Key_Return);
        flushDeletes();
        // The field that sent the signal is gone once the queued deletions have run, so the values
        // below are read from newly found widgets.
        QVERIFY(!edit);
        QCOMPARE(rig.find<QLineEdit>("reference")->text(), QStringLiteral("Juan 3:16"));
        QCOMPARE(rig.find<QLabel>("bible")->text(), QStringLiteral("RVR1909"));
        QCOMPARE(rig.find<QPlainTextEdit>("text")->toPlainText(), rig.layer.text);
    }

    // ---- image and video buttons -------------------------------------------------

    void changeImage() {
        Layer l = makeLayer(Layer::Image, {0.55, 0.05, 0.4, 0.3});
        l.path = QStringLiteral("/fotos/antes.png");
        Rig rig(std::move(l));
        QCOMPARE(rig.find<QLabel>("file")->text(), QStringLiteral("antes.png"));
        auto picture = std::make_shared<lumora::Frame>(40, 30);
        QStringList decoded;
        // Gives back a ready picture without touching the disk, so the paths in this test need not
        // exist.
        rig.form->decodeImage = [&](const QString& path) {
            decoded << path;
            return picture;
        };
        rig.form->chooseImageFile = [] { return QStringLiteral("/fotos/nueva foto.jpg"); };
        QPointer<QWidget> before = rig.form->form();
        QTest::mouseClick(rig.find<QPushButton>("changeImage"), Qt::LeftButton);
        flushDeletes();
        QCOMPARE(decoded, QStringList{QStringLiteral("/fotos/nueva foto.jpg")});
        // Compares the pointers: the layer takes over the very picture that was decoded, not a
        // copy.
        QCOMPARE(rig.layer.image, picture);
        QCOMPARE(rig.layer.path, QStringLiteral("/fotos/nueva foto.jpg"));
        // Both path and name follow the new file, the name being the last part of the path and
        // replacing "capa".
        QCOMPARE(rig.layer.name, QStringLiteral("nueva foto.jpg"));
        // The layer keeps its place and size, whatever the shape of the new picture.
        COMPARE_RECT(lumora::layerRect(rig.layer), (LayerRect{0.55, 0.05, 0.4, 0.3}));
        // The chooser set above records nothing, so the list refresh is the one entry left; the
        // new name is not reported as a rename.
        QCOMPARE(rig.calls, QStringList{QStringLiteral("list")});
        // The layer and its kind are unchanged, yet the form is built anew, which is how the file
        // and name rows come to show the new values.
        QVERIFY(!before);
        QCOMPARE(rig.find<QLabel>("file")->text(), QStringLiteral("nueva foto.jpg"));
        QCOMPARE(rig.find<QLineEdit>("name")->text(), QStringLiteral("nueva foto.jpg"));
    }

    void changeImageCancelledOrFailing() {
        Layer l = makeLayer(Layer::Image);
        l.path = QStringLiteral("/fotos/antes.png");
        l.image = std::make_shared<lumora::Frame>(4, 4);
        Rig rig(std::move(l));
        const QString before = snapshot(rig.layer);
        int decodes = 0;
        // The return type has to be written out: the body only throws, so it would otherwise be
        // deduced as void.
        rig.form->decodeImage = [&](const QString&) -> std::shared_ptr<lumora::Frame> {
            ++decodes;
            throw std::runtime_error("Imagen inválida o demasiado grande");
        };
        auto* change = rig.find<QPushButton>("changeImage");
        QTest::mouseClick(change, Qt::LeftButton);  // the dialog is cancelled
        // The Rig's own chooser returned an empty path, and the change has to stop there, before
        // anything is decoded.
        QCOMPARE(decodes, 0);
        rig.form->chooseImageFile = [] { return QStringLiteral("/fotos/rota.png"); };
        QTest::mouseClick(change, Qt::LeftButton);
        QCOMPARE(decodes, 1);
        // The picture is decoded before any field is written, so a failure leaves path, name and
        // image as they were.
        QCOMPARE(snapshot(rig.layer), before);
        QCOMPARE(rig.errors, QStringList{QStringLiteral("Imagen inválida o demasiado grande")});
        // The entry comes from the first click; the second used a chooser that records nothing. A
        // failed change does not refresh the list either.
        QCOMPARE(rig.calls, QStringList{QStringLiteral("file dialog")});
    }

    void restartVideo() {
        Layer l = makeLayer(Layer::Video);
        l.uri = QStringLiteral("rtsp://127.0.0.1:1/camara");
        // The test keeps an owner of its own, so the old media stays alive and can be compared
        // after the layer has let go of it.
        auto old = std::make_shared<Media>();
        l.media = old;
        Rig rig(std::move(l));
        QCOMPARE(rig.find<QLabel>("source")->text(), QStringLiteral("rtsp://127.0.0.1:1/camara"));
        std::vector<std::shared_ptr<Media>> retired;
        // Takes over what the layer gives up and keeps it, so the test can count how many were
        // retired and which.
        rig.form->retireMedia = [&](std::shared_ptr<Media> m) { retired.push_back(std::move(m)); };
        QStringList opened;
        rig.form->openMedia = [&](const QString& uri) -> std::shared_ptr<Media> {
            opened << uri;
            throw std::runtime_error("No se pudo iniciar fuente");
        };
        auto* restart = rig.find<QPushButton>("restartVideo");
        QTest::mouseClick(restart, Qt::LeftButton);
        // The new media has to be opened before the old one is given up: when opening fails, the
        // layer keeps what it had and nothing is retired.
        QCOMPARE(rig.layer.media, old);
        QVERIFY(retired.empty());
        QCOMPARE(rig.errors, QStringList{QStringLiteral("No se pudo iniciar fuente")});

        auto fresh = std::make_shared<Media>();
        rig.form->openMedia = [&](const QString& uri) {
            opened << uri;
            return fresh;
        };
        QTest::mouseClick(restart, Qt::LeftButton);
        // Both attempts, the failed and the good one, open the address stored in the layer.
        QCOMPARE(opened, QStringList(2, QStringLiteral("rtsp://127.0.0.1:1/camara")));
        QCOMPARE(rig.layer.media, fresh);
        // The old media is handed over once, on the attempt that succeeded, rather than just being
        // dropped.
        QCOMPARE(retired.size(), size_t(1));
        QCOMPARE(retired[0], old);
    }

    // Without a window to show errors, the translated text reaches notify.
    void errorsFallBackToTheStatusLine() {
        lumora_i18n::language() = QStringLiteral("en");
        Rig rig(makeLayer(Layer::Image));
        // An empty function, not one that does nothing: the form has to test whether the hook is
        // set before it uses it.
        rig.form->showError = nullptr;
        rig.form->chooseImageFile = [] { return QStringLiteral("/x.png"); };
        rig.form->decodeImage = [](const QString&) -> std::shared_ptr<lumora::Frame> {
            throw std::runtime_error("Imagen inválida o demasiado grande");
        };
        QTest::mouseClick(rig.find<QPushButton>("changeImage"), Qt::LeftButton);
        // The exception carries the Spanish text, which serves as the key that T looks up for the
        // current language.
        QCOMPARE(rig.notices, QStringList{T("Imagen inválida o demasiado grande")});
        // Makes sure that the text really has a translation: if T gave back its input, the check
        // above would pass on untranslated text too.
        QVERIFY(rig.notices[0] != QStringLiteral("Imagen inválida o demasiado grande"));
    }
};

QTEST_MAIN(TstPropertiesForm)
#include "tst_properties_form.moc"
