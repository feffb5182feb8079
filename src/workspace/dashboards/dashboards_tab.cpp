#include "workspace/dashboards/dashboards_tab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <algorithm>

#include "dashboards/dashboard_defaults.h"
#include "telemetry/channels.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/dashboard_view.h"
#include "widgets/decimal_spin_box.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/qt_path.h"
#include "workspace/common/status_lines.h"

namespace qz {

namespace {

const std::vector<FileType> DASHBOARD_TYPES = {{"Tablero QZ", "*.qzdash"}};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString band_text(const std::optional<double>& limit) {
    return limit ? q(text::shortest(*limit)) : QString();
}

std::optional<double> band_limit(const QLineEdit* edit) {
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return std::nullopt;
    return text::parse_decimal(text);
}

// A palette entry: a click adds its widget at the canvas's top left corner; a drag places it where
// it is dropped on the canvas.
class PaletteButton : public QPushButton {
public:
    explicit PaletteButton(WidgetKind kind)
        : QPushButton(q(std::string(widget_kind_label(kind)))), kind_(kind) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressed_at_ = event->position().toPoint();
        QPushButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_at_ || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - *pressed_at_).manhattanLength() <
                QApplication::startDragDistance())
            return QPushButton::mouseMoveEvent(event);
        pressed_at_.reset();
        setDown(false);  // a drag is not a click
        const std::string_view key = widget_kind_key(kind_);
        auto* data = new QMimeData;
        data->setData(WIDGET_KIND_MIME, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(grab());
        drag->exec(Qt::CopyAction);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressed_at_.reset();
        QPushButton::mouseReleaseEvent(event);
    }

private:
    WidgetKind kind_;
    std::optional<QPoint> pressed_at_;
};

}  // namespace

// One step of the undo history: the dashboard before and after a change.
class DashboardEdit : public QUndoCommand {
public:
    DashboardEdit(DashboardsTab& tab, void* document, Dashboard before, Dashboard after,
                  const QString& text)
        : QUndoCommand(text),
          tab_(tab),
          document_(document),
          before_(std::move(before)),
          after_(std::move(after)) {}
    void undo() override { apply(before_); }
    void redo() override { apply(after_); }

private:
    void apply(const Dashboard& d) {
        tab_.set_document_dashboard(static_cast<DashboardsTab::Document*>(document_), d);
    }
    DashboardsTab& tab_;
    void* document_;
    Dashboard before_;
    Dashboard after_;
};

DashboardsTab::DashboardsTab(Dialogs& dialogs, StatusLines& lines, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), lines_(lines) {
    setObjectName("dashboards_tab");
    setObjectName("dashboards_tab");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(build_toolbar());
    auto* body = new QHBoxLayout;
    view_holder_ = new QWidget;
    auto* holder_layout = new QVBoxLayout(view_holder_);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    view_ = new DashboardView;
    view_->setObjectName("dashboard_view");
    holder_layout->addWidget(view_);
    body->addWidget(view_holder_, 1);
    body->addWidget(build_side_panel());
    layout->addLayout(body, 1);

    connect(view_, &DashboardView::selection_changed, this,
            [this](std::optional<int> index) { fill_panel(index); });
    connect(view_, &DashboardView::geometry_edited, this,
            [this](int index, QRectF place) { place_widget(index, place); });
    connect(view_, &DashboardView::widget_dropped, this, [this](WidgetKind kind, QPointF at) {
        guarded(dialogs_, [&] {
            if (auto i = add_widget(kind, at.x(), at.y())) view_->set_selected(*i);
        });
    });

    add_document(default_dashboard(), {}, true);
    set_edit_mode(false);
}

DashboardsTab::~DashboardsTab() {
    // The full-screen window is a top-level window of its own: it goes with the tab.
    delete full_window_;
}

QWidget* DashboardsTab::build_toolbar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("Tablero:"));
    chooser_ = new QComboBox;
    chooser_->setObjectName("dashboard_chooser");
    chooser_->setMinimumContentsLength(22);
    connect(chooser_, &QComboBox::activated, this, [this](int index) { set_current_index(index); });
    row->addWidget(chooser_);
    row->addWidget(command_button("Nuevo", "dashboard_new", dialogs_, [this] { new_dashboard(); }));
    row->addWidget(command_button("Abrir…", "dashboard_open", dialogs_, [this] { open_file(); }));
    row->addWidget(command_button("Guardar", "dashboard_save", dialogs_, [this] { save_file(); }));
    row->addWidget(
        command_button("Guardar como…", "dashboard_save_as", dialogs_, [this] { save_file_as(); }));
    row->addWidget(
        command_button("Cerrar", "dashboard_close", dialogs_, [this] { close_current(); }));
    row->addStretch(1);
    undo_button_ = command_button("Deshacer", "dashboard_undo", dialogs_, [this] {
        if (undo_stack()) undo_stack()->undo();
    });
    redo_button_ = command_button("Rehacer", "dashboard_redo", dialogs_, [this] {
        if (undo_stack()) undo_stack()->redo();
    });
    row->addWidget(undo_button_);
    row->addWidget(redo_button_);
    edit_switch_ = new QCheckBox("Editar");
    edit_switch_->setObjectName("dashboard_edit");
    connect(edit_switch_, &QCheckBox::toggled, this, [this](bool on) { set_edit_mode(on); });
    row->addWidget(edit_switch_);
    row->addWidget(command_button("Pantalla completa", "dashboard_full_screen", dialogs_,
                                  [this] { toggle_full_screen(); }));
    return bar;
}

QWidget* DashboardsTab::build_side_panel() {
    side_panel_ = new QWidget;
    side_panel_->setObjectName("dashboard_side_panel");
    side_panel_->setFixedWidth(290);
    auto* column = new QVBoxLayout(side_panel_);
    column->setContentsMargins(4, 0, 0, 0);

    column->addWidget(new QLabel("Añadir"));
    auto* palette = new QGridLayout;
    int n = 0;
    for (WidgetKind kind : ALL_WIDGET_KINDS) {
        auto* button = new PaletteButton(kind);
        button->setObjectName("dashboard_add");
        connect(button, &QPushButton::clicked, this, [this, kind] {
            guarded(dialogs_, [&] {
                if (auto i = add_widget(kind)) view_->set_selected(*i);
            });
        });
        palette->addWidget(button, n / 2, n % 2);
        ++n;
    }
    column->addLayout(palette);
    auto* actions = new QHBoxLayout;
    actions->addWidget(command_button("Copiar", "dashboard_copy", dialogs_, [this] {
        if (const auto at = view_->selected())
            if (auto i = copy_widget(*at)) view_->set_selected(*i);
    }));
    actions->addWidget(command_button("Eliminar", "dashboard_delete", dialogs_, [this] {
        if (const auto at = view_->selected()) delete_widget(*at);
    }));
    column->addLayout(actions);

    auto* form = new QFormLayout;
    kind_ = new QComboBox;
    for (WidgetKind kind : ALL_WIDGET_KINDS)
        kind_->addItem(q(std::string(widget_kind_label(kind))), static_cast<int>(kind));
    channel_ = new QComboBox;
    channel_->setEditable(true);
    title_ = new QLineEdit;
    units_ = new QLineEdit;
    minimum_ = new DecimalSpinBox(-1e6, 1e6, 2, 1, 0);
    maximum_ = new DecimalSpinBox(-1e6, 1e6, 2, 1, 100);
    warning_below_ = new QLineEdit;
    warning_above_ = new QLineEdit;
    danger_below_ = new QLineEdit;
    danger_above_ = new QLineEdit;
    digits_ = new QSpinBox;
    digits_->setRange(0, MAX_DIGITS);
    condition_ = new QLineEdit;
    condition_->setPlaceholderText("clt > 100");
    on_text_ = new QLineEdit;
    off_text_ = new QLineEdit;
    alarm_ = new QCheckBox("Es una alarma");
    graph_channels_ = new QLineEdit;
    graph_channels_->setPlaceholderText("rpm, map, tps");
    window_ = new DecimalSpinBox(MIN_GRAPH_WINDOW_S, MAX_GRAPH_WINDOW_S, 0, 5, 30);
    channel_->setObjectName("dashboard_channel");
    title_->setObjectName("dashboard_title");
    units_->setObjectName("dashboard_units");
    minimum_->setObjectName("dashboard_minimum");
    maximum_->setObjectName("dashboard_maximum");
    form->addRow("Tipo", kind_);
    form->addRow("Canal", channel_);
    form->addRow("Título", title_);
    form->addRow("Unidades", units_);
    form->addRow("Mínimo", minimum_);
    form->addRow("Máximo", maximum_);
    form->addRow("Aviso bajo", warning_below_);
    form->addRow("Aviso alto", warning_above_);
    form->addRow("Peligro bajo", danger_below_);
    form->addRow("Peligro alto", danger_above_);
    form->addRow("Decimales", digits_);
    form->addRow("Condición", condition_);
    form->addRow("Texto encendido", on_text_);
    form->addRow("Texto apagado", off_text_);
    form->addRow("", alarm_);
    form->addRow("Canales (1–3)", graph_channels_);
    form->addRow("Ventana (s)", window_);
    column->addLayout(form);
    column->addWidget(command_button("Aplicar", "dashboard_apply", dialogs_, [this] {
        const auto at = view_->selected();
        if (!at) return;
        const DashboardWidget& base = current_dashboard().widgets[static_cast<std::size_t>(*at)];
        configure_widget(*at, panel_settings(base));
    }));
    column->addStretch(1);
    return side_panel_;
}

Dashboard DashboardsTab::default_dashboard() const {
    if (!front_page_.empty()) {
        Dashboard d = front_page_dashboard(front_page_, definition_.gauges);
        if (!d.widgets.empty()) return d;
    }
    return standard_dashboard();
}

void DashboardsTab::add_document(Dashboard dashboard, QString path, bool is_default) {
    auto doc = std::make_unique<Document>();
    doc->dashboard = std::move(dashboard);
    doc->path = std::move(path);
    doc->undo = std::make_unique<QUndoStack>();
    doc->is_default = is_default;
    connect(doc->undo.get(), &QUndoStack::cleanChanged, this, [this] { refresh_names(); });
    documents_.push_back(std::move(doc));
    current_ = static_cast<int>(documents_.size()) - 1;
    show_current();
}

void DashboardsTab::set_current_index(int index) {
    if (index < 0 || index >= dashboard_count() || index == current_) return;
    current_ = index;
    show_current();
}

const Dashboard& DashboardsTab::current_dashboard() const {
    return documents_[static_cast<std::size_t>(current_)]->dashboard;
}

QString DashboardsTab::current_path() const {
    return documents_[static_cast<std::size_t>(current_)]->path;
}

QUndoStack* DashboardsTab::undo_stack() const {
    if (current_ < 0) return nullptr;
    return documents_[static_cast<std::size_t>(current_)]->undo.get();
}

void DashboardsTab::show_current() {
    view_->set_dashboard(current_dashboard());
    view_->set_extra_names(definition_.names, definition_.source);
    if (!last_snapshot_.recent.empty()) view_->show_samples(last_snapshot_.recent);
    refresh_names();
    fill_panel(view_->selected());
}

void DashboardsTab::refresh_names() {
    chooser_->clear();
    for (const auto& doc : documents_) {
        QString name = doc->path.isEmpty()
                           ? q(doc->dashboard.title.empty() ? "Sin título" : doc->dashboard.title)
                           : QFileInfo(doc->path).fileName();
        if (!doc->undo->isClean()) name += " *";
        chooser_->addItem(name);
    }
    chooser_->setCurrentIndex(current_);
}

void DashboardsTab::set_edit_mode(bool on) {
    edit_mode_ = on;
    if (edit_switch_->isChecked() != on) edit_switch_->setChecked(on);
    view_->set_edit_mode(on);
    side_panel_->setVisible(on);
    undo_button_->setVisible(on);
    redo_button_->setVisible(on);
    emit edit_mode_changed(on);
}

void DashboardsTab::set_document_dashboard(Document* doc, const Dashboard& dashboard) {
    doc->dashboard = dashboard;
    doc->is_default = false;
    if (documents_[static_cast<std::size_t>(current_)].get() != doc) return;
    const std::optional<int> selected = view_->selected();
    view_->set_dashboard(doc->dashboard);
    if (!last_snapshot_.recent.empty()) view_->show_samples(last_snapshot_.recent);
    if (selected) view_->set_selected(*selected);
    fill_panel(view_->selected());
}

void DashboardsTab::push_edit(const QString& text, Dashboard after) {
    Document* doc = documents_[static_cast<std::size_t>(current_)].get();
    doc->undo->push(new DashboardEdit(*this, doc, doc->dashboard, std::move(after), text));
}

std::optional<int> DashboardsTab::add_widget(WidgetKind kind, std::optional<double> x,
                                             std::optional<double> y) {
    if (!edit_mode_) return std::nullopt;
    Dashboard after = current_dashboard();
    if (after.widgets.size() >= MAX_DASHBOARD_WIDGETS) return std::nullopt;
    const std::string channel = kind == WidgetKind::label ? "" : "rpm";
    DashboardWidget w =
        new_widget(kind, x.value_or(0.05), y.value_or(0.05), channel, definition_.gauges);
    if (!x || !y) {
        // Not on top of another: the first free space, else a step past the last one added.
        if (const auto place = free_place(after, w.width, w.height)) {
            w.x = place->first;
            w.y = place->second;
        } else if (!after.widgets.empty()) {
            const DashboardWidget& last = after.widgets.back();
            w.x = std::min(1.0 - w.width, last.x + 2 * GRID_X);
            w.y = std::min(1.0 - w.height, last.y + 2 * GRID_Y);
        }
    }
    const QRectF place = snapped_to_grid(QRectF(w.x, w.y, w.width, w.height));
    w.x = place.x(), w.y = place.y(), w.width = place.width(), w.height = place.height();
    after.widgets.push_back(std::move(w));
    push_edit("Añadir " + q(std::string(widget_kind_label(kind))), std::move(after));
    return static_cast<int>(current_dashboard().widgets.size()) - 1;
}

bool DashboardsTab::place_widget(int index, QRectF place) {
    if (!edit_mode_ || index < 0 || index >= static_cast<int>(current_dashboard().widgets.size()))
        return false;
    Dashboard after = current_dashboard();
    DashboardWidget& w = after.widgets[static_cast<std::size_t>(index)];
    const QRectF at = snapped_to_grid(place);
    if (QRectF(w.x, w.y, w.width, w.height) == at) return false;
    const bool resized = at.size() != QSizeF(w.width, w.height);
    w.x = at.x(), w.y = at.y(), w.width = at.width(), w.height = at.height();
    push_edit(resized ? "Cambiar tamaño" : "Mover", std::move(after));
    return true;
}

std::optional<int> DashboardsTab::copy_widget(int index) {
    if (!edit_mode_ || index < 0 || index >= static_cast<int>(current_dashboard().widgets.size()))
        return std::nullopt;
    Dashboard after = current_dashboard();
    if (after.widgets.size() >= MAX_DASHBOARD_WIDGETS) return std::nullopt;
    DashboardWidget copy = after.widgets[static_cast<std::size_t>(index)];
    const QRectF place =
        snapped_to_grid(QRectF(copy.x + GRID_X, copy.y + GRID_Y, copy.width, copy.height));
    copy.x = place.x(), copy.y = place.y(), copy.width = place.width(),
    copy.height = place.height();
    after.widgets.push_back(std::move(copy));
    push_edit("Copiar", std::move(after));
    return static_cast<int>(current_dashboard().widgets.size()) - 1;
}

bool DashboardsTab::delete_widget(int index) {
    if (!edit_mode_ || index < 0 || index >= static_cast<int>(current_dashboard().widgets.size()))
        return false;
    Dashboard after = current_dashboard();
    after.widgets.erase(after.widgets.begin() + index);
    view_->set_selected(std::nullopt);
    push_edit("Eliminar", std::move(after));
    return true;
}

bool DashboardsTab::configure_widget(int index, const DashboardWidget& settings) {
    if (!edit_mode_ || index < 0 || index >= static_cast<int>(current_dashboard().widgets.size()))
        return false;
    Dashboard after = current_dashboard();
    DashboardWidget& w = after.widgets[static_cast<std::size_t>(index)];
    // The place stays; a scale that is no scale or a graph without channels is refused whole.
    DashboardWidget next = settings;
    next.x = w.x, next.y = w.y, next.width = w.width, next.height = w.height;
    if (!(next.maximum > next.minimum) || next.digits < 0 || next.digits > MAX_DIGITS) {
        dialogs_.show_error("Widget no válido", "El mínimo debe ser menor que el máximo.");
        return false;
    }
    if (next.kind == WidgetKind::graph &&
        (next.graph_channels.empty() || next.graph_channels.size() > MAX_GRAPH_CHANNELS)) {
        dialogs_.show_error("Widget no válido", "Una gráfica lleva de 1 a 3 canales.");
        return false;
    }
    if (next == w) return false;
    w = std::move(next);
    push_edit("Configurar", std::move(after));
    return true;
}

std::vector<std::string> DashboardsTab::offered_channels() const {
    std::vector<std::string> keys;
    for (const ChannelInfo& info : channel_table()) keys.emplace_back(info.key);
    keys.insert(keys.end(), definition_.names.begin(), definition_.names.end());
    return keys;
}

void DashboardsTab::fill_panel(std::optional<int> index) {
    channel_->clear();
    for (const std::string& key : offered_channels()) channel_->addItem(q(key));
    const bool has = index && *index < static_cast<int>(current_dashboard().widgets.size());
    for (QWidget* field : std::initializer_list<QWidget*>{
             kind_, channel_, title_, units_, minimum_, maximum_, warning_below_, warning_above_,
             danger_below_, danger_above_, digits_, condition_, on_text_, off_text_, alarm_,
             graph_channels_, window_})
        field->setEnabled(has);
    if (!has) return;
    const DashboardWidget& w = current_dashboard().widgets[static_cast<std::size_t>(*index)];
    kind_->setCurrentIndex(kind_->findData(static_cast<int>(w.kind)));
    channel_->setCurrentText(q(w.channel));
    title_->setText(q(w.title));
    units_->setText(q(w.units));
    minimum_->setValue(w.minimum);
    maximum_->setValue(w.maximum);
    warning_below_->setText(band_text(w.warning.below));
    warning_above_->setText(band_text(w.warning.above));
    danger_below_->setText(band_text(w.danger.below));
    danger_above_->setText(band_text(w.danger.above));
    digits_->setValue(w.digits);
    condition_->setText(q(w.condition));
    on_text_->setText(q(w.on_text));
    off_text_->setText(q(w.off_text));
    alarm_->setChecked(w.alarm);
    QStringList channels;
    for (const std::string& c : w.graph_channels) channels << q(c);
    graph_channels_->setText(channels.join(", "));
    window_->setValue(w.window_s);
}

DashboardWidget DashboardsTab::panel_settings(const DashboardWidget& base) const {
    DashboardWidget w = base;
    w.kind = static_cast<WidgetKind>(kind_->currentData().toInt());
    const std::string channel = channel_->currentText().trimmed().toStdString();
    const bool new_channel = channel != base.channel && !channel.empty();
    w.channel = channel;
    w.title = title_->text().toStdString();
    w.units = units_->text().toStdString();
    w.minimum = minimum_->value();
    w.maximum = maximum_->value();
    w.warning = {band_limit(warning_below_), band_limit(warning_above_)};
    w.danger = {band_limit(danger_below_), band_limit(danger_above_)};
    w.digits = digits_->value();
    w.condition = condition_->text().trimmed().toStdString();
    w.on_text = on_text_->text().toStdString();
    w.off_text = off_text_->text().toStdString();
    w.alarm = alarm_->isChecked();
    w.graph_channels.clear();
    for (const QString& part : graph_channels_->text().split(',', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) w.graph_channels.push_back(part.trimmed().toStdString());
    if (w.kind == WidgetKind::graph && w.graph_channels.empty() && !w.channel.empty())
        w.graph_channels.push_back(w.channel);
    w.window_s = window_->value();
    if (new_channel) {
        // The new channel brings its scale, bands and names, but only where the user typed
        // nothing: a field left empty, or still as the old channel had it.
        DashboardWidget defaults = base;
        defaults.kind = w.kind;
        apply_channel_defaults(defaults, channel, definition_.gauges);
        if (w.title.empty() || w.title == base.title) w.title = defaults.title;
        if (w.units.empty() || w.units == base.units) w.units = defaults.units;
        if (w.minimum == base.minimum && w.maximum == base.maximum) {
            w.minimum = defaults.minimum;
            w.maximum = defaults.maximum;
        }
        if (w.warning == base.warning) w.warning = defaults.warning;
        if (w.danger == base.danger) w.danger = defaults.danger;
        if (w.digits == base.digits) w.digits = defaults.digits;
        if (w.kind == WidgetKind::graph && graph_channels_->text().trimmed().isEmpty())
            w.graph_channels = defaults.graph_channels;
    }
    return w;
}

void DashboardsTab::set_definition_channels(DefinitionGaugeChannels channels) {
    definition_ = std::move(channels);
    view_->set_extra_names(definition_.names, definition_.source);
    fill_panel(view_->selected());
}

void DashboardsTab::set_front_page(FrontPage page) {
    front_page_ = std::move(page);
    // Only an untouched default follows the definition; a designed dashboard stays as it is.
    for (auto& doc : documents_)
        if (doc->is_default && doc->path.isEmpty() && doc->undo->count() == 0)
            doc->dashboard = default_dashboard();
    show_current();
}

void DashboardsTab::set_alarm_sound(bool on) {
    alarm_sound_ = on;
    if (alarm_action_) alarm_action_->setChecked(on);
}

void DashboardsTab::add_file_actions(QMenu& file) {
    auto add = [this, &file](const QString& text, const char* name,
                             void (DashboardsTab::*command)()) {
        QAction* action = file.addAction(text, this, [this, command] {
            guarded(dialogs_, [this, command] { (this->*command)(); });
        });
        action->setObjectName(name);
    };
    add("Abrir tablero…", "dashboard_open_action", &DashboardsTab::open_file);
    add("Guardar tablero", "dashboard_save_action", &DashboardsTab::save_file);
    add("Guardar tablero como…", "dashboard_save_as_action", &DashboardsTab::save_file_as);
}

void DashboardsTab::add_option_actions(QMenu& options) {
    alarm_action_ = options.addAction("Sonido de alarma");
    alarm_action_->setObjectName("alarm_sound_action");
    alarm_action_->setCheckable(true);
    alarm_action_->setChecked(alarm_sound_);
    connect(alarm_action_, &QAction::toggled, this, [this](bool on) { alarm_sound_ = on; });
}

void DashboardsTab::show_snapshot(const SampleBuffer::Snapshot& snapshot) {
    if (snapshot.session != last_snapshot_.session) view_->start_session();
    last_snapshot_ = snapshot;
    const std::vector<std::string> raised = view_->show_samples(snapshot.recent);
    if (!raised.empty()) {
        // One line in the status line for the first alarm raised now.
        if (!alarm_status_) {
            status_before_alarm_ = lines_.status();
            colour_before_alarm_ = lines_.status_colour();
        }
        alarm_status_ = q(raised.front());
        const std::vector<WidgetState>& states = view_->monitor().states();
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].alarm && states[i].alarm_text == raised.front()) {
                alarm_widget_ = i;
                break;
            }
        lines_.set_status(*alarm_status_, COLORS.red);
        if (alarm_sound_) QApplication::beep();
    } else if (alarm_status_ && !view_->monitor().any_alarm()) {
        // Every alarm is over: the line says again what it said before, unless something else
        // has written it since.
        if (lines_.status() == *alarm_status_)
            lines_.set_status(status_before_alarm_, colour_before_alarm_);
        alarm_status_.reset();
    } else if (alarm_status_ && lines_.status() == *alarm_status_) {
        // While the alarm lasts the line follows its value; when the alarm shown is over, the
        // next one still on takes its place.
        const std::vector<WidgetState>& states = view_->monitor().states();
        if (alarm_widget_ >= states.size() || !states[alarm_widget_].alarm)
            for (std::size_t i = 0; i < states.size(); ++i)
                if (states[i].alarm) {
                    alarm_widget_ = i;
                    break;
                }
        if (alarm_widget_ < states.size() && states[alarm_widget_].alarm &&
            q(states[alarm_widget_].alarm_text) != *alarm_status_) {
            alarm_status_ = q(states[alarm_widget_].alarm_text);
            lines_.set_status(*alarm_status_, COLORS.red);
        }
    }
}

void DashboardsTab::new_dashboard() {
    Dashboard d;
    d.title = "Tablero nuevo";
    add_document(std::move(d), {}, false);
    set_edit_mode(true);
}

void DashboardsTab::open_file() {
    const auto path = dialogs_.open_file(DASHBOARD_TYPES);
    if (path) open_path(*path);
}

bool DashboardsTab::open_path(const QString& path) {
    try {
        Dashboard d = load_dashboard(to_fs_path(path));
        add_document(std::move(d), path, false);
        lines_.set_status_text("TABLERO ABIERTO · " + QFileInfo(path).fileName());
        return true;
    } catch (const Error& e) {
        dialogs_.show_error("Tablero no válido", QString::fromUtf8(e.what()));
        return false;
    }
}

void DashboardsTab::save_file() {
    if (current_path().isEmpty()) return save_file_as();
    save_to(current_path());
}

void DashboardsTab::save_file_as() {
    const auto path = dialogs_.save_file(".qzdash", DASHBOARD_TYPES);
    if (path) save_to(*path);
}

bool DashboardsTab::save_to(const QString& path) {
    Document& doc = *documents_[static_cast<std::size_t>(current_)];
    try {
        save_dashboard(doc.dashboard, to_fs_path(path));
    } catch (const Error& e) {
        dialogs_.show_error("Error al guardar el tablero", QString::fromUtf8(e.what()));
        return false;
    }
    doc.path = path;
    doc.is_default = false;
    doc.undo->setClean();
    refresh_names();
    lines_.set_status_text("TABLERO GUARDADO · " + QFileInfo(path).fileName());
    return true;
}

void DashboardsTab::close_current() {
    Document& doc = *documents_[static_cast<std::size_t>(current_)];
    if (!doc.undo->isClean()) {
        const UnsavedAnswer answer = dialogs_.ask_unsaved("El tablero tiene cambios sin guardar.");
        if (answer == UnsavedAnswer::cancel) return;
        if (answer == UnsavedAnswer::save) {
            save_file();
            if (!doc.undo->isClean()) return;
        }
    }
    documents_.erase(documents_.begin() + current_);
    if (documents_.empty()) {
        add_document(default_dashboard(), {}, true);
        return;
    }
    current_ = std::min(current_, dashboard_count() - 1);
    show_current();
}

bool DashboardsTab::confirm_discard() {
    for (int index = 0; index < dashboard_count(); ++index) {
        Document& doc = *documents_[static_cast<std::size_t>(index)];
        if (doc.undo->isClean()) continue;
        set_current_index(index);
        const QString name = doc.path.isEmpty()
                                 ? QString("El tablero")
                                 : "El tablero «" + QFileInfo(doc.path).fileName() + "»";
        switch (dialogs_.ask_unsaved(name + " tiene cambios sin guardar.")) {
            case UnsavedAnswer::save:
                save_file();
                if (!doc.undo->isClean()) return false;
                break;
            case UnsavedAnswer::discard:
                break;
            case UnsavedAnswer::cancel:
                return false;
        }
    }
    return true;
}

void DashboardsTab::toggle_full_screen() {
    if (full_window_) {
        // Back into the tab.
        view_holder_->layout()->addWidget(view_);
        view_->show();
        full_window_->deleteLater();
        full_window_ = nullptr;
        set_edit_mode(edit_mode_);
        emit full_screen_changed(false);
        return;
    }
    // Nothing is edited full screen: the mouse only looks.
    view_->set_edit_mode(false);
    full_window_ = new QWidget(nullptr, Qt::Window);
    full_window_->setObjectName("dashboard_full_screen_window");
    full_window_->setWindowTitle(q(current_dashboard().title));
    auto* layout = new QVBoxLayout(full_window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F11)}) {
        auto* leave = new QShortcut(keys, full_window_);
        connect(leave, &QShortcut::activated, this, [this] { toggle_full_screen(); });
    }
    full_window_->showFullScreen();
    emit full_screen_changed(true);
}

void DashboardsTab::save(QSettings& settings) const {
    settings.beginGroup("dashboards");
    settings.setValue("alarm_sound", alarm_sound_);
    settings.setValue("current", current_);
    settings.beginWriteArray("open", dashboard_count());
    for (int i = 0; i < dashboard_count(); ++i) {
        settings.setArrayIndex(i);
        const Document& doc = *documents_[static_cast<std::size_t>(i)];
        settings.setValue("file", doc.path);
        // The program's own default is made again from what is loaded then.
        settings.setValue("default", doc.is_default);
        // A dashboard never saved, or changed since, is kept whole so nothing designed is lost.
        const bool keep_content = doc.path.isEmpty() || !doc.undo->isClean();
        settings.setValue("content", keep_content && !doc.is_default
                                         ? write_dashboard(doc.dashboard)
                                         : QByteArray());
    }
    settings.endArray();
    settings.endGroup();
}

void DashboardsTab::restore(QSettings& settings) {
    settings.beginGroup("dashboards");
    set_alarm_sound(settings.value("alarm_sound", false).toBool());
    const int count = settings.beginReadArray("open");
    std::vector<std::unique_ptr<Document>> restored;
    QStringList lost;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString path = settings.value("file").toString();
        const QByteArray content = settings.value("content").toByteArray();
        auto doc = std::make_unique<Document>();
        doc->path = path;
        doc->undo = std::make_unique<QUndoStack>();
        doc->is_default = settings.value("default", false).toBool();
        try {
            if (doc->is_default)
                doc->dashboard = default_dashboard();
            else if (!content.isEmpty())
                doc->dashboard = read_dashboard(content);
            else if (!path.isEmpty())
                doc->dashboard = load_dashboard(to_fs_path(path));
            else
                continue;
        } catch (const Error&) {
            lost << (path.isEmpty() ? QStringLiteral("sin título") : QFileInfo(path).fileName());
            continue;
        }
        connect(doc->undo.get(), &QUndoStack::cleanChanged, this, [this] { refresh_names(); });
        restored.push_back(std::move(doc));
    }
    settings.endArray();
    const int current = settings.value("current", 0).toInt();
    settings.endGroup();
    if (!restored.empty()) {
        documents_ = std::move(restored);
        current_ = std::clamp(current, 0, dashboard_count() - 1);
        show_current();
    }
    if (!lost.isEmpty()) lines_.set_status_text("TABLEROS NO RECUPERADOS · " + lost.join(", "));
}

}  // namespace qz
