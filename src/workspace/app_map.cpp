// The map editor tab: map A in the surface view, the side panel with the map commands and the view
// choice, the hover line, and opening and saving map A.
#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstddef>
#include <functional>
#include <utility>

#include "maps/map_files.h"
#include "maps/tune/tune_import.h"
#include "text/errors.h"
#include "widgets/palette.h"
#include "widgets/surface_canvas.h"
#include "widgets/tooltip.h"
#include "workspace/app.h"
#include "workspace/command_guard.h"
#include "workspace/map_hover.h"
#include "workspace/qt_path.h"

namespace qz {

namespace {

// Both letter cases are listed, so a file named "TUNE.MSQ" is offered even where name patterns are
// matched case by case.
const std::vector<FileType> MAP_OPEN_TYPES = {{"Mapas MSQ/BIN", "*.msq *.MSQ *.bin *.BIN"},
                                              {"Todos", "*.*"}};
const std::vector<FileType> MAP_SAVE_TYPES = {{"QZ Motor MSQ", "*.msq"}, {"QZ Motor BIN", "*.bin"}};

QFont arial_bold(int points) {
    QFont font("Arial");
    font.setPointSize(points);
    font.setBold(true);
    return font;
}

QLabel* panel_label(const QString& text, const Color& colour) {
    auto* l = new QLabel(text);
    l->setStyleSheet(
        QString("QLabel { color: %1; background: %2; }").arg(colour.qname(), COLORS.panel.qname()));
    return l;
}

QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Hands every pointer motion over a widget to `on_move`, beside the widget's own handling.
class MotionWatcher : public QObject {
public:
    // The watcher becomes a child of the widget it watches, so it is deleted with it and callers
    // can drop the pointer from `new`. Mouse tracking is switched on because otherwise Qt sends
    // move events just while a button is held down.
    MotionWatcher(QWidget* widget, std::function<void(QPointF)> on_move)
        : QObject(widget), on_move_(std::move(on_move)) {
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

protected:
    // The type check is what makes the cast to QMouseEvent valid. The base class returns false, so
    // the event still goes on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            on_move_(static_cast<QMouseEvent*>(event)->position());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QPointF)> on_move_;
};

QString text_of(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

// Builds the surface on the left and the fixed side panel on the right. map_a and view_var must
// already hold their starting values, since the surface, the radio buttons and the name label are
// filled from them here.
void App::_build_map() {
    auto* grid = new QGridLayout(map_tab);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    auto* surface_holder = new QWidget;
    auto* surface_layout = new QVBoxLayout(surface_holder);
    surface_layout->setContentsMargins(8, 8, 8, 8);
    surface = new SurfaceCanvas;
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    surface_layout->addWidget(surface);
    grid->addWidget(surface_holder, 0, 0);
    // The watcher calls back from inside Qt's event delivery, so the hover code runs under
    // guarded(): an exception is reported there and does not pass through the event filter.
    new MotionWatcher(surface, [this](QPointF at) {
        guarded("on_map_hover", [&] { on_map_hover(at.x(), at.y()); });
    });
    surface->set_map(map_a, "3d");

    auto* panel_holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(panel_holder);
    holder_layout->setContentsMargins(0, 8, 8, 8);
    auto* panel = new QFrame;
    panel->setObjectName("map_panel");
    panel->setStyleSheet(
        QString("QFrame#map_panel { background: %1; border: 0; }").arg(COLORS.panel.qname()));
    // Exactly 240 px whatever the name label holds.
    panel->setFixedWidth(240);
    map_panel = panel;
    holder_layout->addWidget(panel);
    grid->addWidget(panel_holder, 0, 1);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(0);
    // Each item has its vertical space above and below, as the items stack.
    auto add = [column](QWidget* item, int space, bool stretched) {
        // Spacing is added on both sides, so the gaps of neighbours add up: two buttons with 5 are
        // 10 px apart, and a button followed by a separator with 14 leaves 19 px.
        column->addSpacing(space);
        // An empty alignment lets the item fill the width of the column, as the buttons and
        // separators need; AlignLeft keeps labels and radio buttons at their natural width.
        column->addWidget(item, 0, stretched ? Qt::Alignment() : Qt::AlignLeft);
        column->addSpacing(space);
    };
    // `name` is captured as a bare pointer and used at each click, so it has to be a string that
    // lives as long as the button, such as a literal. `command` is a member function without
    // arguments, called on this App.
    auto button = [this](const QString& text, const char* name, void (App::*command)()) {
        auto* b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this,
                [this, name, command] { guarded(name, [&] { (this->*command)(); }); });
        return b;
    };

    QLabel* title = panel_label("CONTROLES DEL MAPA", COLORS.blue);
    title->setFont(arial_bold(11));
    add(title, 14, false);
    open_map_btn = button("Abrir .MSQ / .BIN", "open_map", &App::open_map);
    save_map_btn = button("Guardar mapa", "save_map", &App::save_map);
    duplicate_btn = button("Duplicar mapa", "duplicate_map", &App::duplicate_map);
    add(open_map_btn, 5, true);
    add(save_map_btn, 5, true);
    add(duplicate_btn, 5, true);
    add(separator(), 14, true);

    add(panel_label("Vista", COLORS.silver), 0, false);
    view_3d_radio = new QRadioButton("Superficie 3D");
    view_2d_radio = new QRadioButton("Curvas 2D");
    auto* group = new QButtonGroup(panel);
    group->addButton(view_3d_radio);
    group->addButton(view_2d_radio);
    for (QRadioButton* radio : {view_3d_radio, view_2d_radio}) {
        // The base theme's own look: its window colour and text colour, not the dark panel's.
        radio->setPalette(radio->style()->standardPalette());
        radio->setAutoFillBackground(true);
        add(radio, 5, false);
    }
    // A switch of view toggles both radio buttons, one off and one on. Acting just on `on` runs
    // set_view() once per switch, with the mode that was chosen.
    connect(view_3d_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded("set_view", [this] { set_view("3d"); });
    });
    connect(view_2d_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded("set_view", [this] { set_view("2d"); });
    });
    // Makes the radio buttons follow view_var when the view is changed from elsewhere. The signals
    // of both are blocked meanwhile; otherwise setChecked() would emit toggled, call set_view()
    // again and redraw the surface a second time.
    auto show_choice = [this](const QString& mode) {
        const QSignalBlocker block_3d(view_3d_radio);
        const QSignalBlocker block_2d(view_2d_radio);
        view_3d_radio->setChecked(mode == "3d");
        view_2d_radio->setChecked(mode == "2d");
    };
    show_choice(view_var->get());
    connect(view_var, &TextValue::changed, this, show_choice);
    add(separator(), 14, true);

    add(panel_label("Mapa activo", COLORS.muted), 0, false);
    // Holds the name shown in the panel. It is a copy of map_a.name, not a view of it, so code
    // that replaces map_a must set it too, as open_map() does.
    map_name_var = new TextValue(text_of(map_a.name), this);
    map_name_label = panel_label({}, COLORS.white);
    map_name_label->setWordWrap(true);
    // The panel is 240 px wide with 14 px margins, which leaves 212; at 200 a long name wraps onto
    // more lines inside that space.
    map_name_label->setFixedWidth(200);
    bind(map_name_label, map_name_var);
    add(map_name_label, 5, false);
    map_format_label = panel_label("MSQ compatible / BIN QZMB", COLORS.muted);
    Tooltip::attach(map_format_label,
                    "Pasa el ratón sobre la superficie para ver fila, columna, valor y una nota de "
                    "ajuste.");
    add(map_format_label, 4, false);
    column->addStretch(1);
}

// Storing the mode first lets the radio buttons follow through the changed signal; the surface is
// then given the map again in that mode. open_map() reads the same value to keep the view when the
// map changes.
void App::set_view(const QString& mode) {
    view_var->set(mode);
    surface->set_map(map_a, mode.toStdString());
}

// The position and the draw size are both those of the surface widget, so the map lookup follows
// its current size. Where there is no text for a point, the hover line keeps its last message.
void App::on_map_hover(double x, double y) {
    const std::optional<std::string> text =
        map_hover_text(map_a, x, y, surface->draw_width(), surface->draw_height());
    if (text) hover_var->set(text_of(*text));
}

// Asks for a file and reads it as a map. An empty result means either that the user cancelled or
// that an error box has already been shown, so the caller just stops. `tune_status` is filled for
// XML tunes and left untouched for the program's own files.
std::optional<MapData> App::_ask_map_file(QString& tune_status) {
    const std::optional<QString> chosen = dialogs_->open_file(MAP_OPEN_TYPES);
    if (!chosen) return std::nullopt;
    const std::filesystem::path path = to_fs_path(*chosen);
    try {
        // The content decides, not the extension: a tune saved as ".msq" is XML, ours is JSON.
        if (!is_xml_tune_file(path)) return load_map(path);
        const TuneDocument tune = read_tune_file(path);
        // Caught by the handler at the end of this same method, so a tune without tables is
        // reported in the same box as an unreadable file.
        if (tune.tables.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
        std::size_t index = 0;
        if (tune.tables.size() > 1) {
            QStringList items;
            // Looks for the first two-dimensional table to offer as the default. items.size() is
            // read before the append and so equals the index of the table at hand: with two
            // one-dimensional tables and then a two-dimensional one, it becomes 2. If there is
            // none, -1 turns into 0 below.
            int preselected = -1;
            for (const TuneTable& table : tune.tables) {
                if (preselected < 0 && table.is_two_dimensional()) preselected = items.size();
                items << text_of(tune_table_label(table));
            }
            const std::optional<int> answer = dialogs_->choose("Elige la tabla del tune", items,
                                                               preselected < 0 ? 0 : preselected);
            // The range check comes before the conversion to size_t, where a negative answer would
            // turn into a huge index. A tune with a single table skips the question and uses index
            // 0.
            if (!answer || *answer < 0 || *answer >= items.size()) return std::nullopt;
            index = static_cast<std::size_t>(*answer);
        }
        tune_status = text_of(tune_import_status(tune, tune.tables[index]));
        return tune_table_map(tune.tables[index], path);
    } catch (const DataError& e) {
        dialogs_->show_error("Mapa no válido", QString::fromUtf8(e.what()));
    } catch (const FileError& e) {
        dialogs_->show_error("Mapa no válido", QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// Nothing is changed until a complete map has been read, so a cancelled or failed open leaves the
// current map, its name and the surface as they were.
void App::open_map() {
    QString tune_status;
    std::optional<MapData> map = _ask_map_file(tune_status);
    if (!map) return;
    map_a = std::move(*map);
    map_name_var->set(text_of(map_a.name));
    // Has to follow the move into map_a, since the surface is drawn from the map passed here. The
    // view mode the user had selected is kept.
    surface->set_map(map_a, view_var->get().toStdString());
    // Empty for the program's own files, in which case the status line keeps its earlier text.
    if (!tune_status.isEmpty()) status_var->set(tune_status);
    notebook->setCurrentWidget(map_tab);
}

// Writes map_a to a chosen file. Each refusal or failure shows its box and returns, so the closing
// status message appears just after a completed save.
void App::save_map() {
    const std::optional<QString> chosen = dialogs_->save_file(".msq", MAP_SAVE_TYPES);
    if (!chosen) return;
    const std::filesystem::path path = to_fs_path(*chosen);
    // The dialog offers ".msq", the name tuners' own XML tunes carry: writing our JSON over one
    // would destroy the tune.
    if (is_xml_tune_file(path)) {
        dialogs_->show_error("No se pudo guardar",
                             QString::fromUtf8(TUNE_OVERWRITE_REFUSED_MESSAGE));
        return;
    }
    try {
        // The qz:: is needed: inside the class the plain name finds the member App::save_map(),
        // which takes no arguments and hides the free function.
        qz::save_map(map_a, path);
    } catch (const FileError& e) {
        dialogs_->show_error("No se pudo guardar", QString::fromUtf8(e.what()));
        return;
    } catch (const DataError& e) {
        // A map the binary format cannot hold, refused before any file was touched.
        dialogs_->show_error("No se pudo guardar", QString::fromUtf8(e.what()));
        return;
    }
    status_var->set("MAPA GUARDADO · " + QFileInfo(*chosen).fileName());
}

}  // namespace qz
