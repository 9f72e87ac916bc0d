/*
 * Builds an editor form for the selected layer inside a panel and writes each edit straight into
 * that layer. refresh() is the way in: it either updates just the position boxes or rebuilds the
 * whole form, depending on the layer pointer, its kind and invalidate(). The handlers hold no
 * layer of their own; they ask target() when the edit happens and do nothing if it gives null.
 * They are connected through guard, whose deletion cuts them all off at once. The hooks to the
 * rest of the program are tested before each call.
 */
#include "ui/properties_form.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "app/i18n.h"
#include "media/media.h"
#include "ui/properties_rules.h"
#include "ui/push_button.h"

namespace {

QLabel* wrappedLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

PropertiesForm::PropertiesForm(QWidget* panel) : QObject(panel), panel(panel) {
    if (panel && !panel->layout()) new QVBoxLayout(panel);
    chooseImageFile = [this] {
        // this->panel is the member; a bare panel would name the constructor's parameter, which
        // the lambda does not capture.
        return QFileDialog::getOpenFileName(this->panel, T("Imagen"), QString(),
                                            T("Imágenes (*.png *.jpg *.jpeg *.bmp *.webp)"));
    };
    chooseColour = [this](const QColor& current, bool alpha) {
        return QColorDialog::getColor(
            current, this->panel, T("Color"),
            alpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions());
    };
}

PropertiesForm::~PropertiesForm() = default;

// Asks the hook each time, so an edit reaches the layer that is current now; without the hook it
// is the layer the form was built for. Either may be null, so callers must test the result.
Layer* PropertiesForm::target() const { return currentLayer ? currentLayer() : propsLayer; }

// showError takes precedence and gets the exception itself; notify gets only its translated
// message. With neither set, the error is dropped.
void PropertiesForm::fail(const std::exception& error) {
    if (showError)
        showError(error);
    else if (notify)
        notify(T(error.what()));
}

template <typename F>
void PropertiesForm::wrap(QPushButton* button, F f) {
    // With guard as the context object the connection ends when guard is deleted. The exception is
    // caught here because it must not travel out of a slot into Qt's event loop.
    connect(button, &QPushButton::clicked, guard, [this, f] {
        try {
            f();
        } catch (const std::exception& e) {
            fail(e);
        }
    });
}

void PropertiesForm::refresh(Layer* selected, int width, int height) {
    if (!panel) return;
    // Stored before any early return, since fitToFullScreen() and changeImage() use the latest
    // picture size later on.
    pictureWidth = width;
    pictureHeight = height;
    if (propsBuilt && selected == propsLayer) {
        // No layer before and none now: the hint is already on the panel.
        if (!selected) return;
        // For the same layer and kind only the position boxes are updated, which keeps the focus
        // and cursor of someone typing in another field. The other editors are not read again, so
        // a change made to them from outside shows only after invalidate(). A different kind needs
        // different rows and falls through to the rebuild.
        if (selected->kind == propsKind) {
            setBoxes(*selected);
            return;
        }
    }
    rebuild(selected);
}

// Keeps propsLayer, so that editors without a currentLayer hook still find
// their layer until the rebuild.
void PropertiesForm::invalidate() { propsBuilt = false; }

// takeAt() hands over each item, so the loop ends when the layout is empty and every item must be
// deleted here. Nested layouts are emptied first, as deleting a layout does not delete the widgets
// in it.
void PropertiesForm::clearPanel(QLayout* panelLayout) {
    while (QLayoutItem* item = panelLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred because a rebuild can start inside the click handler of one of
            // these widgets, as with the change image button. Hiding them keeps the old rows from
            // showing until the event loop removes them.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearPanel(inner);
        }
        delete item;
    }
}

void PropertiesForm::rebuild(Layer* selected) {
    propsBuilt = true;
    propsLayer = selected;
    // Camera is only a filler when nothing is selected; refresh() returns before comparing the
    // kind in that case.
    propsKind = selected ? selected->kind : Layer::Camera;
    // The old spin boxes are about to go. Null entries make setBoxes() and positionEdited() return
    // early until addPositionRow() fills them again.
    boxes = {};
    // Cut the old editors off before their widgets go, so that nothing they
    // emit while being hidden (a spin box losing focus commits its text)
    // reaches a layer.
    delete guard;
    // The new guard must exist before any row is added, because each row connects its handlers to
    // it.
    guard = new QObject(this);

    QLayout* panelLayout = panel->layout();
    if (!panelLayout) panelLayout = new QVBoxLayout(panel);
    clearPanel(panelLayout);
    formWidget = new QWidget;
    auto* rows = new QFormLayout(formWidget);
    panelLayout->addWidget(formWidget);
    // The expanding spacer takes the spare height, which keeps the form at the top of the panel.
    panelLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    if (!selected) {
        rows->addRow(wrappedLabel(T("Selecciona una fuente en la lista o en Preparación.")));
        return;
    }
    addCommonRows(rows, *selected);
    addKindRows(rows, *selected);
}

void PropertiesForm::addCommonRows(QFormLayout* rows, const Layer& layer) {
    // The label goes into rich text, so it is escaped to show characters such as < and &
    // literally.
    auto* title = new QLabel(QStringLiteral("<b>") + Layer::label(layer.kind).toHtmlEscaped() +
                             QStringLiteral("</b>"));
    title->setTextFormat(Qt::RichText);
    rows->addRow(title);

    auto* name = new QLineEdit(layer.name);
    name->setObjectName(QStringLiteral("name"));
    // textEdited fires for the user's typing only, not for text set by code.
    connect(name, &QLineEdit::textEdited, guard, [this](const QString& text) {
        Layer* l = target();
        if (!l) return;
        l->name = text;
        if (layerRenamed) layerRenamed(*l);
    });
    rows->addRow(T("Nombre"), name);

    addPositionRow(rows, layer);
    addAlignGrid(rows);

    auto* opacity = new QSlider(Qt::Horizontal);
    opacity->setObjectName(QStringLiteral("opacity"));
    opacity->setRange(0, 100);
    // Set before the connection below, so a stored opacity finer than a whole percent stays as it
    // is until the slider is moved. From then on a position of 45 writes 0.45.
    opacity->setValue(lumora::opacitySliderValue(layer.opacity));
    connect(opacity, &QSlider::valueChanged, guard, [this](int value) {
        if (Layer* l = target()) l->opacity = value / 100.0;
    });
    rows->addRow(T("Opacidad"), opacity);

    auto* fit = lumora::makeButton(T("Ajustar a pantalla completa"));
    fit->setObjectName(QStringLiteral("fit"));
    wrap(fit, [this] { fitToFullScreen(); });
    rows->addRow(QString(), fit);
}

void PropertiesForm::addPositionRow(QFormLayout* rows, const Layer& layer) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("position"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // This order, x, y, w, h, is the order of the boxes array, and setBoxes() and positionEdited()
    // read the boxes by the same indexes.
    static const char* const letters[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QDoubleSpinBox;
        box->setObjectName(QString::fromLatin1(letters[i]));
        box->setPrefix(QString::fromLatin1(letters[i]).toUpper() + QLatin1Char(' '));
        box->setSuffix(QStringLiteral("%"));
        box->setDecimals(1);
        // A typed value is applied when editing ends, not at each keystroke.
        box->setKeyboardTracking(false);
        box->setMinimumWidth(78);
        // Positions may be negative, so a layer can hang over the left or top edge, while sizes
        // stop at 3% and never reach zero. A layer value outside these ranges is shown clamped.
        if (i < 2)
            box->setRange(-95.0, 95.0);
        else
            box->setRange(3.0, 300.0);
        boxes[i] = box;
        line->addWidget(box);
    }
    // Filled before the connections are made, so building the row does not count as an edit.
    setBoxes(layer);
    for (auto* box : boxes)
        connect(box, &QDoubleSpinBox::valueChanged, guard, [this] { positionEdited(); });
    rows->addRow(T("Posición"), row);
}

void PropertiesForm::addAlignGrid(QFormLayout* rows) {
    static const char* const arrows[3][3] = {{"↖", "↑", "↗"}, {"←", "●", "→"}, {"↙", "↓", "↘"}};
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("alignGrid"));
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(2);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            auto* b = new QPushButton(QString::fromUtf8(arrows[row][column]));
            // Column comes first in the name, although the table is indexed by row: the ↗ button,
            // at row 0 and column 2, is "align-2-0".
            b->setObjectName(QStringLiteral("align-%1-%2").arg(column).arg(row));
            // The application style pads buttons by 13 px a side, which
            // leaves no room for the arrow in a button this small.
            b->setStyleSheet(QStringLiteral("QPushButton{padding:0px;}"));
            b->setFixedSize(30, 26);
            b->setToolTip(T("Alinear"));
            wrap(b, [this, column, row] {
                Layer* l = target();
                if (!l) return;
                // Only the cell is captured; the rectangle is read at the click, so the layer is
                // aligned from where it is by then.
                lumora::setLayerRect(*l, lumora::alignedRect(lumora::layerRect(*l), column, row));
                setBoxes(*l);
                if (repaintCanvas) repaintCanvas();
            });
            cells->addWidget(b, row, column);
        }
    }
    // Keep the nine buttons together as a pad, not spread over the row.
    cells->setColumnStretch(3, 1);
    rows->addRow(T("Alinear en pantalla"), grid);
}

// The order of the tests is the order of the rows: a verse gets its reference rows, then the text
// box, then the text style rows.
void PropertiesForm::addKindRows(QFormLayout* rows, const Layer& layer) {
    const Layer::Kind k = layer.kind;
    if (k == Layer::Verse) addVerseRows(rows, layer);
    if (k == Layer::Subtitle)
        addNote(rows, T("El texto lo pone la traducción IA. Aquí eliges posición, tamaño, color "
                        "y fondo."));
    if (k == Layer::Text || k == Layer::Verse) {
        auto* text = new QPlainTextEdit(layer.text);
        text->setObjectName(QStringLiteral("text"));
        text->setMaximumHeight(64);
        connect(text, &QPlainTextEdit::textChanged, guard, [this, text] {
            // textChanged carries no text, so the editor is read here. The limit cuts only what
            // the layer stores; the box goes on showing all that was typed.
            if (Layer* l = target()) l->text = text->toPlainText().left(lumora::maxLayerTextChars);
        });
        rows->addRow(T("Texto"), text);
    }
    if (k == Layer::Text || k == Layer::Verse || k == Layer::Subtitle)
        addTextStyleRows(rows, layer);
    // The same keepsShape() test is passed to rectFromBoxes() in positionEdited(), so both follow
    // one rule about which kinds keep their proportions.
    if (lumora::keepsShape(k))
        addCheck(rows, "cover", T("Rellenar el recuadro (recorta bordes, sin franjas negras)"),
                 &Layer::cover, layer);
    if (k == Layer::Color)
        rows->addRow(T("Color"), colourButton("fill", layer.fill, &Layer::fill, false));
    if (k == Layer::Image) addPictureFileRows(rows, layer);
    if (k == Layer::Video) addVideoRows(rows, layer);
    if (k == Layer::Camera)
        addNote(rows, T("Muestra la cámara conectada en \"Fuentes y pantallas\"."));
    if (k == Layer::Screen) addNote(rows, T("Captura la pantalla principal de este equipo."));
}

void PropertiesForm::addVerseRows(QFormLayout* rows, const Layer& layer) {
    // The stored reference holds two parts: the first goes back into the editable field, the
    // second into a read-only label.
    const auto [typed, bible] = lumora::splitReference(layer.reference);
    auto* reference = new QLineEdit(typed);
    reference->setObjectName(QStringLiteral("reference"));
    reference->setPlaceholderText(T("Juan 3:16"));
    // Return reports on the status line only; the button also shows a box.
    connect(reference, &QLineEdit::returnPressed, guard, [this, reference] {
        try {
            if (lookupVerse) lookupVerse(reference->text());
        } catch (const std::exception& e) {
            if (notify) notify(T(e.what()));
        }
    });
    rows->addRow(T("Cita"), reference);
    auto* find = lumora::makeButton(T("Buscar versículo"));
    find->setObjectName(QStringLiteral("findVerse"));
    // The captured field is still there whenever this runs, since rebuild() deletes guard before
    // it clears the widgets.
    wrap(find, [this, reference] {
        if (lookupVerse) lookupVerse(reference->text());
    });
    rows->addRow(QString(), find);
    auto* bibleLabel = wrappedLabel(bible);
    bibleLabel->setObjectName(QStringLiteral("bible"));
    rows->addRow(T("Biblia"), bibleLabel);
}

void PropertiesForm::addTextStyleRows(QFormLayout* rows, const Layer& layer) {
    // Every editor is set before it is connected: building the form must not
    // write into the layer (the font chooser would store a substitute family).
    auto* font = new QFontComboBox;
    font->setObjectName(QStringLiteral("font"));
    font->setCurrentFont(QFont(layer.font));
    connect(font, &QFontComboBox::currentFontChanged, guard, [this](const QFont& f) {
        if (Layer* l = target()) l->font = f.family();
    });
    rows->addRow(T("Tipo de letra"), font);

    auto* size = new QSpinBox;
    size->setObjectName(QStringLiteral("size"));
    // A size outside 8..400 is shown clamped, but the layer keeps its own value until the user
    // changes the box.
    size->setRange(8, 400);
    size->setValue(layer.size);
    connect(size, &QSpinBox::valueChanged, guard, [this](int value) {
        if (Layer* l = target()) l->size = value;
    });
    rows->addRow(T("Tamaño"), size);

    addCheck(rows, "bold", T("Negrita"), &Layer::bold, layer);
    rows->addRow(T("Color del texto"), colourButton("color", layer.color, &Layer::color, false));
    rows->addRow(T("Fondo (con transparencia)"),
                 colourButton("background", layer.background, &Layer::background, true));
    addCheck(rows, "shadow", T("Sombra / contorno oscuro"), &Layer::shadow, layer);

    auto* alignment = new QComboBox;
    alignment->setObjectName(QStringLiteral("alignment"));
    // The item order is the index that alignmentChoice() and alignFromChoice() translate, so all
    // three must change together.
    alignment->addItems({T("Izquierda"), T("Centro"), T("Derecha")});
    alignment->setCurrentIndex(lumora::alignmentChoice(layer.align));
    connect(alignment, &QComboBox::currentIndexChanged, guard, [this](int index) {
        if (Layer* l = target()) l->align = lumora::alignFromChoice(index);
    });
    rows->addRow(T("Alineación"), alignment);
}

void PropertiesForm::addPictureFileRows(QFormLayout* rows, const Layer& layer) {
    // Only the file name is shown; the layer keeps the whole path.
    auto* file = wrappedLabel(QFileInfo(layer.path).fileName());
    file->setObjectName(QStringLiteral("file"));
    rows->addRow(T("Archivo"), file);
    auto* change = lumora::makeButton(T("Cambiar imagen..."));
    change->setObjectName(QStringLiteral("changeImage"));
    wrap(change, [this] { changeImage(); });
    rows->addRow(QString(), change);
}

void PropertiesForm::addVideoRows(QFormLayout* rows, const Layer& layer) {
    addCheck(rows, "sound", T("Audio del video cuando esté en Programa"), &Layer::sound, layer);
    auto* source = wrappedLabel(layer.uri);
    source->setObjectName(QStringLiteral("source"));
    rows->addRow(T("Origen"), source);
    auto* restart = lumora::makeButton(T("Reiniciar video"));
    restart->setObjectName(QStringLiteral("restartVideo"));
    wrap(restart, [this] { restartVideo(); });
    rows->addRow(QString(), restart);
}

// The member pointer lets one function serve fill, color and background. The button shows the
// colour given here, while a click starts from the value the target layer has at that moment.
QPushButton* PropertiesForm::colourButton(const char* objectName, const QColor& colour,
                                          QColor Layer::*field, bool alpha) {
    auto* b = lumora::makeButton(QStringLiteral("■"));
    b->setObjectName(QString::fromLatin1(objectName));
    b->setStyleSheet(lumora::colourButtonStyle(colour));
    wrap(b, [this, b, field, alpha] {
        Layer* l = target();
        if (!l || !chooseColour) return;
        const QColor chosen = chooseColour(l->*field, alpha);
        // A cancelled colour dialog returns an invalid colour, which must leave the layer
        // untouched.
        if (!chosen.isValid()) return;
        l->*field = chosen;
        // The form is not rebuilt after a choice, so the button has to be restyled here.
        b->setStyleSheet(lumora::colourButtonStyle(chosen));
    });
    return b;
}

void PropertiesForm::addCheck(QFormLayout* rows, const char* objectName, const QString& text,
                              bool Layer::*field, const Layer& layer) {
    auto* check = new QCheckBox(text);
    check->setObjectName(QString::fromLatin1(objectName));
    // Ticked before it is connected, so the initial state is not written back into the layer.
    check->setChecked(layer.*field);
    connect(check, &QCheckBox::toggled, guard, [this, field](bool on) {
        if (Layer* l = target()) l->*field = on;
    });
    rows->addRow(QString(), check);
}

void PropertiesForm::addNote(QFormLayout* rows, const QString& text) {
    rows->addRow(wrappedLabel(text));
}

void PropertiesForm::setBoxes(const Layer& l) {
    // The boxes are filled in together, so the first one stands for all four; it is null while the
    // form has no layer.
    if (!boxes[0]) return;
    const double values[] = {l.x, l.y, l.w, l.h};
    double showing[4];
    for (int i = 0; i < 4; ++i) {
        // Without the blocker each setValue() could run positionEdited(), which would read a
        // half-updated set of boxes, write it to the layer and call back into this method.
        QSignalBlocker quiet(boxes[i]);
        // The layer holds fractions of the picture and the boxes show percent: 0.25 becomes 25.0.
        boxes[i]->setValue(values[i] * 100.0);
        // The box rounds to its precision; remember what it really shows.
        showing[i] = boxes[i]->value();
    }
    // positionEdited() passes these beside the typed values, so that an untouched box can be told
    // from an edited one. A width of 0.3333 shows as 33.3, and both sides then read 33.3, although
    // the layer's own value is finer.
    shown = {showing[0], showing[1], showing[2], showing[3]};
}

void PropertiesForm::positionEdited() {
    for (auto* box : boxes)
        if (!box) return;
    Layer* l = target();
    if (!l) return;
    const lumora::LayerRect typed{boxes[0]->value(), boxes[1]->value(), boxes[2]->value(),
                                  boxes[3]->value()};
    // The rules get the layer's exact rectangle as well as the two sets of box values, so the
    // result need not be built from rounded percentages alone.
    lumora::setLayerRect(*l, lumora::rectFromBoxes(lumora::layerRect(*l), shown, typed,
                                                   lumora::keepsShape(l->kind)));
    // Keeping the shape can alter a box the user did not touch. Writing the result back shows that
    // and renews shown, which the next edit is compared with.
    setBoxes(*l);
    if (repaintCanvas) repaintCanvas();
}

void PropertiesForm::fitToFullScreen() {
    Layer* l = target();
    if (!l) return;
    lumora::setLayerRect(
        *l, lumora::fitToPicture(lumora::layerAspect(*l), pictureWidth, pictureHeight));
    // Usually this only updates the position boxes, but it rebuilds the form if it was invalidated
    // or built for another layer.
    refresh(l, pictureWidth, pictureHeight);
    if (repaintCanvas) repaintCanvas();
}

void PropertiesForm::changeImage() {
    Layer* l = target();
    if (!l || !chooseImageFile || !decodeImage) return;
    const QString path = chooseImageFile();
    // A cancelled file dialog returns an empty path.
    if (path.isEmpty()) return;
    // A picture that does not decode throws here, before the layer changes.
    auto image = decodeImage(path);
    l->image = std::move(image);
    l->path = path;
    // The layer takes the new file's name, replacing one the user may have typed; the list is
    // refreshed after this so that it shows it.
    l->name = QFileInfo(path).fileName();
    if (refreshLayerList) refreshLayerList();
    // Pointer and kind are unchanged, so without this refresh() would update only the position
    // boxes and leave the old name and file on the form.
    invalidate();
    // The target is asked for again in case the list hook changed the selection.
    refresh(target(), pictureWidth, pictureHeight);
}

void PropertiesForm::restartVideo() {
    Layer* l = target();
    if (!l || !openMedia) return;
    // A source that does not open throws here and the old one stays.
    std::shared_ptr<Media> fresh = openMedia(l->uri);
    // The new source goes in as the old one comes out, so the layer is not left without media in
    // between.
    std::shared_ptr<Media> old = std::exchange(l->media, std::move(fresh));
    // The hook takes over the old source. Without it, this reference is simply dropped when the
    // function returns.
    if (old && retireMedia) retireMedia(std::move(old));
}
