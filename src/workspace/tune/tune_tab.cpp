#include "workspace/tune/tune_tab.h"

#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"
#include "widgets/palette.h"
#include "widgets/table_surface_view.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "definitions/standard_dialogs.h"
#include "maps/operating_point.h"
#include "maps/tune/tune_axes.h"
#include "telemetry/sample_channels.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A number typed by the tuner: the point or the comma as the decimal mark.
std::optional<double> typed_number(const QString& text) {
    std::string value = text.trimmed().toStdString();
    std::replace(value.begin(), value.end(), ',', '.');
    return text::parse_decimal(value);
}

std::string limits_text(const TuneModel& tune, const TuneValue& value) {
    if (!value.definition || value.match != DefinitionMatch::matches) return {};
    const auto low = tune.evaluate(value.definition->low);
    const auto high = tune.evaluate(value.definition->high);
    if (!low && !high) return {};
    // At the value's own digits, as the field beside them.
    const std::optional<int> digits = tune.shown_digits(value);
    return (low ? tune_number_text(*low, digits) : std::string("—")) + " … " +
           (high ? tune_number_text(*high, digits) : std::string("—"));
}

// A curve's lines (one per yBins constant) over its x bins, on the definition's axis ranges
// (widened to hold every point), with the bins written under the x axis and the value scale
// beside the y axis. A point dragged up or down changes its value when released.
class CurveGraph : public QWidget {
public:
    using Moved = std::function<void(std::size_t line, std::size_t index, double value)>;

    CurveGraph(const TuneModel& tune, const CurveDefinition& curve, Moved moved, QWidget* parent)
        : QWidget(parent), tune_(tune), curve_(curve), moved_(std::move(moved)) {
        setMinimumSize(360, 240);
        setObjectName("tune_curve_graph");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), COLORS.panel.qcolor());
        const QRectF plot = plot_rect();
        const Ranges ranges = ranges_now();
        QFont small = font();
        small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1));
        painter.setFont(small);
        const QFontMetricsF metrics(small);

        // The value scale: evenly spaced lines with their values.
        const int divisions = std::clamp(curve_.y_axis.divisions.value_or(5), 1, 20);
        for (int i = 0; i <= divisions; ++i) {
            const double value = ranges.y_low + (ranges.y_high - ranges.y_low) * i / divisions;
            const double y = to_y(value, ranges, plot);
            painter.setPen(QPen(COLORS.grid.qcolor(), 1));
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter.setPen(COLORS.silver.qcolor());
            painter.drawText(QRectF(0, y - 8, plot.left() - 6, 16),
                             Qt::AlignRight | Qt::AlignVCenter, qt(scale_text(value)));
        }
        // The bins: a tick and its value under each, leaving out those that would overlap.
        double last_right = -1e9;
        for (const double bin : bins()) {
            const double x = to_x(bin, ranges, plot);
            painter.setPen(QPen(COLORS.grid.qcolor(), 1));
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            const QString text = qt(scale_text(bin));
            const double width = metrics.horizontalAdvance(text);
            if (x - width / 2 <= last_right + 4) continue;
            painter.setPen(COLORS.silver.qcolor());
            painter.drawText(QRectF(x - width / 2, plot.bottom() + 4, width, 16), Qt::AlignCenter,
                             text);
            last_right = x + width / 2;
        }
        painter.setPen(QPen(COLORS.muted.qcolor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot);
        painter.setPen(COLORS.silver.qcolor());
        if (!curve_.x_label.empty())
            painter.drawText(QRectF(plot.left(), height() - 18, plot.width(), 16), Qt::AlignCenter,
                             qt(curve_.x_label));
        if (!curve_.y_label.empty())
            painter.drawText(QRectF(4, 4, plot.left() + 120, 16), Qt::AlignLeft | Qt::AlignVCenter,
                             qt(curve_.y_label));

        // The lines, each in its colour, named at the top right.
        double legend_x = plot.right();
        for (std::size_t line = curve_.y_bins.size(); line-- > 0;) {
            const QColor colour = line_colour(line);
            const auto points = point_positions(line, ranges, plot);
            painter.setPen(QPen(colour, 2));
            for (std::size_t i = 1; i < points.size(); ++i)
                painter.drawLine(points[i - 1], points[i]);
            painter.setBrush(colour);
            painter.setPen(QPen(COLORS.panel.qcolor(), 1));
            for (const QPointF& point : points) painter.drawEllipse(point, 4, 4);
            const std::string name =
                line < curve_.line_labels.size() && !curve_.line_labels[line].empty()
                    ? curve_.line_labels[line]
                    : curve_.y_bins[line];
            const QString label = qt(name);
            const double width = metrics.horizontalAdvance(label);
            legend_x -= width + 22;
            painter.setBrush(colour);
            painter.drawRect(QRectF(legend_x, 8, 10, 10));
            painter.setPen(COLORS.silver.qcolor());
            painter.drawText(QRectF(legend_x + 14, 4, width + 4, 18),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const Ranges ranges = ranges_now();
        double nearest = 8;
        for (std::size_t line = 0; line < curve_.y_bins.size(); ++line) {
            const auto points = point_positions(line, ranges, plot_rect());
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double distance = QLineF(points[i], event->position()).length();
                if (distance < nearest) {
                    nearest = distance;
                    dragged_ = std::pair{line, i};
                }
            }
        }
        // The scale stays as it was while a point moves, so the point follows the pointer.
        if (dragged_) frozen_ = ranges;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragged_) return;
        drag_y_ = event->position().y();
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragged_) return;
        const auto [line, index] = *dragged_;
        const Ranges ranges = ranges_now();
        dragged_.reset();
        frozen_.reset();
        const QRectF plot = plot_rect();
        const double fraction =
            std::clamp((plot.bottom() - event->position().y()) / plot.height(), 0.0, 1.0);
        moved_(line, index, ranges.y_low + fraction * (ranges.y_high - ranges.y_low));
    }

private:
    struct Ranges {
        double x_low = 0, x_high = 1, y_low = 0, y_high = 1;
    };

    static QColor line_colour(std::size_t line) {
        const Color colours[] = {COLORS.blue, COLORS.amber, COLORS.green, COLORS.red,
                                 COLORS.silver};
        return colours[line % std::size(colours)].qcolor();
    }

    static std::string scale_text(double value) {
        // At a hundredth at most, so 255 / 6 divisions does not print 42.500000001; whole
        // values without a point, as the Tabla view's bins.
        return axis_bin_text(std::round(value * 100) / 100);
    }

    QRectF plot_rect() const { return QRectF(rect()).adjusted(58, 28, -14, -40); }

    std::vector<double> bins() const {
        const TuneValue* x = tune_.find(curve_.x_bins);
        if (!x || !x->is_numeric()) return {};
        return x->numbers;
    }

    std::vector<double> line_values(std::size_t line) const {
        const TuneValue* y = tune_.find(curve_.y_bins[line]);
        if (!y || !y->is_numeric()) return {};
        return y->numbers;
    }

    Ranges ranges_now() const {
        if (frozen_) return *frozen_;
        Ranges r;
        const auto widen = [](double& low, double& high, const std::vector<double>& values,
                              std::optional<double> given_low, std::optional<double> given_high) {
            bool any = false;
            low = given_low.value_or(std::numeric_limits<double>::infinity());
            high = given_high.value_or(-std::numeric_limits<double>::infinity());
            any = given_low && given_high;
            for (const double v : values) {
                if (!std::isfinite(v)) continue;
                low = std::min(low, v);
                high = std::max(high, v);
                any = true;
            }
            if (!any || !std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
            if (high <= low) high = low + 1;
        };
        widen(r.x_low, r.x_high, bins(), tune_.evaluate(curve_.x_axis.low),
              tune_.evaluate(curve_.x_axis.high));
        std::vector<double> all;
        for (std::size_t line = 0; line < curve_.y_bins.size(); ++line) {
            const auto values = line_values(line);
            all.insert(all.end(), values.begin(), values.end());
        }
        widen(r.y_low, r.y_high, all, tune_.evaluate(curve_.y_axis.low),
              tune_.evaluate(curve_.y_axis.high));
        return r;
    }

    static double to_x(double value, const Ranges& r, const QRectF& plot) {
        return plot.left() + (value - r.x_low) / (r.x_high - r.x_low) * plot.width();
    }
    static double to_y(double value, const Ranges& r, const QRectF& plot) {
        return plot.bottom() - (value - r.y_low) / (r.y_high - r.y_low) * plot.height();
    }

    std::vector<QPointF> point_positions(std::size_t line, const Ranges& r,
                                         const QRectF& plot) const {
        const std::vector<double> x = bins();
        const std::vector<double> y = line_values(line);
        std::vector<QPointF> points;
        const std::size_t count = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < count; ++i) {
            double py = to_y(y[i], r, plot);
            if (dragged_ && dragged_->first == line && dragged_->second == i)
                py = std::clamp(drag_y_, plot.top(), plot.bottom());
            points.emplace_back(to_x(x[i], r, plot), py);
        }
        return points;
    }

    const TuneModel& tune_;
    CurveDefinition curve_;
    Moved moved_;
    std::optional<std::pair<std::size_t, std::size_t>> dragged_;
    std::optional<Ranges> frozen_;
    double drag_y_ = 0;
};

}  // namespace

TuneTab::TuneTab(QWidget* parent) : QWidget(parent) {
    setObjectName("tune_tab");
    setObjectName("tune_tab");
    auto* layout = new QHBoxLayout(this);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    search_ = new QLineEdit(left);
    search_->setObjectName("tune_search");
    search_->setPlaceholderText("Buscar constante, tabla, curva o diálogo…");
    connect(search_, &QLineEdit::textChanged, this, &TuneTab::search);
    tree_ = new QTreeWidget(left);
    tree_->setObjectName("tune_tree");
    tree_->setHeaderHidden(true);
    connect(tree_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    connect(tree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { open_item(item->data(0, Qt::UserRole).toString()); });
    left_layout->addWidget(search_);
    left_layout->addWidget(tree_, 1);

    auto* middle = new QWidget(splitter);
    auto* middle_layout = new QVBoxLayout(middle);
    auto* buttons = new QHBoxLayout;
    auto* undo_button = new QPushButton("Deshacer", middle);
    undo_button->setObjectName("tune_undo");
    auto* redo_button = new QPushButton("Rehacer", middle);
    redo_button->setObjectName("tune_redo");
    connect(undo_button, &QPushButton::clicked, this, &TuneTab::undo);
    connect(redo_button, &QPushButton::clicked, this, &TuneTab::redo);
    buttons->addWidget(undo_button);
    buttons->addWidget(redo_button);
    buttons->addStretch(1);
    source_ = new QLabel(middle);
    source_->setObjectName("tune_source");
    source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttons->addWidget(source_);
    commands_ = buttons;
    error_ = new QLabel(middle);
    error_->setObjectName("tune_error");
    error_->setStyleSheet("color: #FF2020;");
    error_->setWordWrap(true);
    warning_ = new QLabel(middle);
    warning_->setObjectName("tune_definition_warning");
    warning_->setWordWrap(true);
    warning_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    warning_->setStyleSheet(
        QString("background: %1; color: #000000; padding: 6px;").arg(COLORS.amber.qname()));
    warning_->hide();
    area_ = new QScrollArea(middle);
    area_->setObjectName("tune_page");
    area_->setWidgetResizable(true);
    middle_layout->addLayout(buttons);
    middle_layout->addWidget(warning_);
    middle_layout->addWidget(error_);
    middle_layout->addWidget(area_, 1);

    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    auto* changes_title = new QLabel("Cambios", right);
    changes_title->setObjectName("tune_changes_title");
    right_layout->addWidget(changes_title);
    changes_ = new QListWidget(right);
    changes_->setObjectName("tune_changes");
    connect(changes_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { open_item(item->data(Qt::UserRole).toString()); });
    right_layout->addWidget(changes_, 1);
    splitter->setStretchFactor(1, 1);

    // The window's dark panels around the forms; each part gets its own small sheet so the whole
    // page is not polished again on every change.
    const QString panel = COLORS.panel.qname();
    const QString text = COLORS.white.qname();
    const QString lists =
        QString(
            "QTreeWidget, QListWidget { background: %1; color: %2; border: 1px solid %3; }"
            " QTreeWidget::item:disabled { color: %4; font-style: italic; }")
            .arg(panel, text, COLORS.panel2.qname(), COLORS.muted.qname());
    tree_->setStyleSheet(lists);
    changes_->setStyleSheet(lists);
    changes_title->setStyleSheet(QString("color: %1; font-weight: bold;").arg(text));
    area_->setStyleSheet(QString("QScrollArea#tune_page { background: %1; border: 1px solid %2; }"
                                 " QScrollArea#tune_page > QWidget > QWidget { background: %1; }"
                                 " QLabel, QCheckBox, QGroupBox { color: %3; }")
                             .arg(panel, COLORS.panel2.qname(), text));
}

TuneTab::~TuneTab() = default;

void TuneTab::set_source_name(const QString& name) {
    source_->setText(name);
}

void TuneTab::add_command(QAction* action) {
    auto* button = new QToolButton(this);
    button->setObjectName(action->objectName() + "_button");
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // After Deshacer and Rehacer and the commands added before it.
    commands_->insertWidget(2 + added_commands_++, button);
}

void TuneTab::set_definition_warning(const QString& text) {
    warning_->setText(text);
    warning_->setVisible(!text.isEmpty());
}

void TuneTab::set_tune(std::unique_ptr<TuneModel> tune, std::optional<TuneDefinition> definition) {
    tune_ = std::move(tune);
    definition_ = std::move(definition);
    standard_.clear();
    set_definition_warning({});
    bindings_.clear();
    tables_.clear();
    show_page(nullptr);
    build_tree();
    refresh_changes();
}

namespace {

constexpr int ENABLE_ROLE = Qt::UserRole + 1;
constexpr int VISIBLE_ROLE = Qt::UserRole + 2;
constexpr int REASON_ROLE = Qt::UserRole + 3;  // why an entry can never open, when it cannot

void keep_conditions(QTreeWidgetItem* item, const Conditions& conditions) {
    if (!conditions.enable.empty()) item->setData(0, ENABLE_ROLE, qt(conditions.enable));
    if (!conditions.visible.empty()) item->setData(0, VISIBLE_ROLE, qt(conditions.visible));
}

}  // namespace

void TuneTab::build_tree() {
    tree_->clear();
    if (!tune_) return;
    if (definition_) {
        for (const Menu& menu : definition_->menus) {
            if (menu.dialog != "main") continue;
            auto* top = new QTreeWidgetItem(tree_, {qt(menu.title)});
            keep_conditions(top, menu.conditions);
            for (const MenuItem& item : menu.items) add_menu_item(top, item);
        }
    }
    auto* all = new QTreeWidgetItem(tree_, {"Todas las constantes"});
    for (const TuneValue& value : tune_->values()) {
        auto* item = new QTreeWidgetItem(all, {qt(value.name)});
        item->setData(0, Qt::UserRole, qt(value.name));
    }
    refresh_menu_conditions();
    tree_->expandToDepth(0);
}

void TuneTab::add_menu_item(QTreeWidgetItem* parent, const MenuItem& item) {
    if (item.kind == MenuItem::Kind::separator) return;
    auto* node = new QTreeWidgetItem(parent, {qt(item.label.empty() ? item.target : item.label)});
    node->setData(0, Qt::UserRole, qt(item.target));
    keep_conditions(node, item.conditions);
    if (item.kind == MenuItem::Kind::entry && !opens(item.target))
        node->setData(0, REASON_ROLE,
                      is_standard_name(item.target)
                          ? "Diálogo estándar «" + qt(item.target) + "»: este programa no lo ofrece"
                          : "«" + qt(item.target) + "»: la definición no lo describe");
    for (const MenuItem& child : item.children) add_menu_item(node, child);
}

void TuneTab::refresh_menu_conditions() {
    if (!tune_) return;
    // An entry whose condition does not hold now is greyed, the condition in its hover note; one
    // that cannot be worked out over this tune stays usable.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        QStringList unmet;
        for (const int role : {ENABLE_ROLE, VISIBLE_ROLE}) {
            const QString condition = item->data(0, role).toString();
            if (condition.isEmpty()) continue;
            const auto holds = tune_->evaluate(std::string_view(condition.toStdString()));
            if (holds && *holds == 0) unmet << condition.trimmed();
        }
        const QString reason = item->data(0, REASON_ROLE).toString();
        item->setDisabled(!unmet.isEmpty() || !reason.isEmpty());
        QString note = reason;
        if (!unmet.isEmpty())
            note = "Inactivo: no se cumple «" + unmet.join("» ni «") + "»" +
                   (reason.isEmpty() ? QString() : " · " + reason);
        item->setToolTip(0, note);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) walk(tree_->topLevelItem(i));
}

void TuneTab::search(const QString& text) {
    if (search_->text() != text) search_->setText(text);
    const QString wanted = text.trimmed();
    std::function<bool(QTreeWidgetItem*)> filter = [&](QTreeWidgetItem* item) {
        bool any = false;
        for (int i = 0; i < item->childCount(); ++i) any = filter(item->child(i)) || any;
        const bool match =
            wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive) ||
            item->data(0, Qt::UserRole).toString().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!(match || any));
        if (any && !wanted.isEmpty()) item->setExpanded(true);
        return match || any;
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) filter(tree_->topLevelItem(i));
}

bool TuneTab::open_item(const QString& name) {
    if (!tune_ || name.isEmpty()) return false;
    const std::string key = name.toStdString();
    bindings_.clear();
    tables_.clear();
    error_->clear();
    QWidget* page = nullptr;
    if (definition_ && is_standard_realtime(key)) {
        emit live_panel_requested();
        return true;
    }
    if (definition_) {
        if (const DialogDefinition* dialog = find_dialog(key))
            page = dialog_page(*dialog, 0);
        else if (const TableEditorEntry* table = definition_->find_table(key))
            page = table_page(*table);
        else if (const CurveDefinition* curve = definition_->find_curve(key))
            page = curve_page(*curve);
    }
    if (!page && tune_->find(key)) {
        page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(value_field(key, name));
        layout->addStretch(1);
    }
    if (!page) return false;
    page->setObjectName("tune_page_" + name);
    show_page(page);
    after_change();
    return true;
}

void TuneTab::show_page(QWidget* page) {
    if (QWidget* old = area_->takeWidget()) {
        // Kept as the tab's own until it goes, so it never outlives the tab it reads.
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    if (page) area_->setWidget(page);
}

const DialogDefinition* TuneTab::find_dialog(const std::string& name) {
    if (!definition_) return nullptr;
    if (const DialogDefinition* dialog = definition_->find_dialog(name)) return dialog;
    if (!is_standard_name(name)) return nullptr;
    const auto known = standard_.find(name);
    if (known != standard_.end()) return &known->second;
    std::optional<DialogDefinition> built = standard_dialog(name, *definition_);
    if (!built) return nullptr;
    return &standard_.emplace(name, std::move(*built)).first->second;
}

bool TuneTab::opens(const std::string& name) {
    if (!definition_) return false;
    return find_dialog(name) || definition_->find_table(name) || definition_->find_curve(name) ||
           is_standard_realtime(name) || tune_->find(name);
}

QWidget* TuneTab::dialog_page(const DialogDefinition& dialog, int depth) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    if (!dialog.title.empty()) {
        auto* title = new QLabel(qt(dialog.title), box);
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        layout->addWidget(title);
    }
    // Panels laid side by side ("xAxis", or West · Center · East of a border layout) share one
    // row; everything else goes down the page in the definition's order.
    QHBoxLayout* row = nullptr;
    const bool across = dialog.layout == "xAxis";
    const bool standard = dialog.name == "std_injection" || dialog.name == "std_constants";
    for (const DialogItem& item : dialog.items) {
        QWidget* widget = nullptr;
        switch (item.kind) {
            case DialogItem::Kind::field:
                if (tune_->find(item.target)) {
                    widget = value_field(item.target, qt(item.label));
                    if (standard && item.target == "reqFuel") add_required_fuel_calculator(widget);
                }
                break;
            case DialogItem::Kind::label: {
                QString text = qt(item.label);
                if (text.startsWith('#')) {
                    text = text.mid(1);
                    auto* heading = new QLabel(text, box);
                    QFont font = heading->font();
                    font.setBold(true);
                    heading->setFont(font);
                    widget = heading;
                } else {
                    widget = new QLabel(text, box);
                }
                break;
            }
            case DialogItem::Kind::panel:
                // Panels nest dialogs, tables and curves; a loop of panels stops at a few levels.
                if (depth < 6) {
                    if (const DialogDefinition* inner = find_dialog(item.target))
                        widget = dialog_page(*inner, depth + 1);
                    else if (const TableEditorEntry* table = definition_->find_table(item.target))
                        widget = table_page(*table);
                    else if (const CurveDefinition* curve = definition_->find_curve(item.target))
                        widget = curve_page(*curve);
                    else if (is_standard_realtime(item.target))
                        widget = new QLabel("Los valores en vivo están en la pestaña PANEL EN VIVO",
                                            box);
                    else {
                        // Said, never silently left out.
                        auto* missing = new QLabel(
                            "Panel «" + qt(item.target) + "»: la definición no lo describe", box);
                        missing->setObjectName("tune_missing_panel");
                        widget = missing;
                    }
                    widget->setProperty("tune_panel", qt(item.target));
                }
                break;
            case DialogItem::Kind::other:
                break;
        }
        if (!widget) continue;
        const bool beside = item.kind == DialogItem::Kind::panel &&
                            (across || item.position == "West" || item.position == "East" ||
                             item.position == "Center");
        if (beside) {
            if (!row) {
                row = new QHBoxLayout;
                layout->addLayout(row);
            }
            row->addWidget(widget, 1, Qt::AlignTop);
        } else {
            layout->addWidget(widget);
            if (!across) row = nullptr;
        }
        if (!item.conditions.enable.empty() || !item.conditions.visible.empty())
            bindings_.push_back({nullptr, widget, item.conditions.enable, item.conditions.visible});
    }
    layout->addStretch(1);
    return box;
}

void TuneTab::add_required_fuel_calculator(QWidget* field) {
    auto* button = new QPushButton("Calcular…", field);
    button->setObjectName("tune_req_fuel_calculator");
    button->setToolTip(
        "Calcula el combustible requerido con la cilindrada, los cilindros, el caudal de los "
        "inyectores y el AFR objetivo");
    field->layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] { show_required_fuel_calculator(); });
}

void TuneTab::show_required_fuel_calculator() {
    if (auto* old = findChild<QDialog*>("tune_req_fuel_dialog")) delete old;
    auto* dialog = new QDialog(this);
    dialog->setObjectName("tune_req_fuel_dialog");
    dialog->setWindowTitle("Combustible requerido");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(dialog);
    const auto spin = [dialog](const char* name, double low, double high, double value,
                               int decimals, const QString& suffix) {
        auto* box = new QDoubleSpinBox(dialog);
        box->setObjectName(name);
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    // Started from the tune's own cylinders and stoichiometric ratio when it has them.
    double cylinders = 4;
    if (const auto n = tune_->evaluate(std::string_view("nCylinders")))
        cylinders = std::clamp(*n, 1.0, 16.0);
    if (const TuneValue* n = tune_->find("nCylinders"); n && !n->is_numeric())
        if (const auto parsed = text::parse_decimal(n->cells[0]))
            cylinders = std::clamp(*parsed, 1.0, 16.0);
    double afr = 14.7;
    if (const TuneValue* stoich = tune_->find("stoich"); stoich && stoich->is_numeric())
        afr = stoich->numbers[0];
    auto* displacement = spin("tune_req_fuel_displacement", 50, 20000, 2000, 0, " cm³");
    auto* count = spin("tune_req_fuel_cylinders", 1, 16, cylinders, 0, "");
    auto* flow = spin("tune_req_fuel_flow", 10, 5000, 440, 0, " cm³/min");
    auto* target = spin("tune_req_fuel_afr", 5, 25, afr, 1, "");
    form->addRow("Cilindrada", displacement);
    form->addRow("Cilindros", count);
    form->addRow("Caudal de cada inyector", flow);
    form->addRow("AFR objetivo", target);
    auto* result = new QLabel(dialog);
    result->setObjectName("tune_req_fuel_result");
    form->addRow("Combustible requerido", result);
    auto* apply = new QPushButton("Aplicar", dialog);
    apply->setObjectName("tune_req_fuel_apply");
    form->addRow(apply);
    const auto computed = [=] {
        return required_fuel_ms(displacement->value(), int(count->value()), flow->value(),
                                target->value());
    };
    const auto update = [=, this] {
        const auto ms = computed();
        const TuneValue* value = tune_->find("reqFuel");
        result->setText(ms && value ? qt(tune_number_text(*ms, tune_->shown_digits(*value)) + " ms")
                                    : QString("—"));
    };
    for (QDoubleSpinBox* box : {displacement, count, flow, target})
        connect(box, &QDoubleSpinBox::valueChanged, dialog, update);
    update();
    connect(apply, &QPushButton::clicked, dialog, [this, computed, dialog] {
        const auto ms = computed();
        if (!ms) return;
        if (edit([&] { tune_->set_number("reqFuel", 0, *ms); })) dialog->close();
    });
    dialog->show();
}

QWidget* TuneTab::value_field(const std::string& name, const QString& label) {
    const TuneValue* value = tune_->find(name);
    auto* row = new QWidget;
    row->setObjectName("tune_field_" + qt(name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label.isEmpty() ? qt(name) : label, row);
    caption->setMinimumWidth(180);
    layout->addWidget(caption);
    if (value->kind == TuneValueKind::array) {
        auto* column = new QVBoxLayout;
        column->addWidget(grid(name));
        layout->addLayout(column, 1);
        return row;
    }
    QWidget* editor = nullptr;
    if (value->kind == TuneValueKind::option && value->definition) {
        auto* combo = new QComboBox(row);
        combo->setObjectName("tune_option_" + qt(name));
        combo->setEnabled(value->can_edit());
        connect(combo, &QComboBox::activated, this, [this, combo, name](int) {
            const std::string text = combo->currentText().toStdString();
            edit([&] { tune_->set_option(name, text); });
        });
        bindings_.push_back({[this, combo, name] {
                                 const TuneValue* v = tune_->find(name);
                                 combo->clear();
                                 for (const std::string& option : v->definition->options)
                                     if (option != "INVALID") combo->addItem(qt(option));
                                 if (combo->findText(qt(v->cells[0])) < 0)
                                     combo->addItem(qt(v->cells[0]));
                                 combo->setCurrentText(qt(v->cells[0]));
                             },
                             nullptr,
                             {},
                             {}});
        editor = combo;
    } else {
        auto* line = new QLineEdit(row);
        line->setObjectName("tune_value_" + qt(name));
        line->setEnabled(value->can_edit());
        connect(line, &QLineEdit::editingFinished, this, [this, line, name] {
            if (refreshing_) return;
            const TuneValue* v = tune_->find(name);
            if (line->text() == qt(tune_->shown_cell(*v, 0))) return;
            if (v->is_numeric()) {
                const auto number = typed_number(line->text());
                if (!number) {
                    error_->setText("«" + line->text() + "» no es un número");
                    line->setText(qt(tune_->shown_cell(*v, 0)));
                    return;
                }
                edit([&] { tune_->set_number(name, 0, *number); });
            } else {
                const std::string text = line->text().toStdString();
                edit([&] { tune_->set_string(name, text); });
            }
        });
        bindings_.push_back({[this, line, name] {
                                 const TuneValue* v = tune_->find(name);
                                 line->setText(qt(tune_->shown_cell(*v, 0)));
                             },
                             nullptr,
                             {},
                             {}});
        editor = line;
    }
    // Room for a value and an option text at any window size; the page scrolls sideways instead.
    editor->setMinimumWidth(140);
    layout->addWidget(editor, 1);
    std::string note = value->units.value_or("");
    const std::string limits = limits_text(*tune_, *value);
    if (!limits.empty()) note += (note.empty() ? "" : "  ") + std::string("[") + limits + "]";
    if (value->match == DefinitionMatch::unknown) note += std::string("  ") + TUNE_UNKNOWN_TEXT;
    if (value->match == DefinitionMatch::mismatch) note += std::string("  ") + TUNE_MISMATCH_TEXT;
    if (!value->locked.empty()) note += "  · solo lectura";
    layout->addWidget(new QLabel(qt(note), row));
    return row;
}

QWidget* TuneTab::grid(const std::string& name) {
    const TuneValue* value = tune_->find(name);
    auto* table = new QTableWidget(value->rows, value->cols);
    table->setObjectName("tune_grid_" + qt(name));
    table->setEnabled(value->can_edit());
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(table, &QTableWidget::itemChanged, this, [this, table, name](QTableWidgetItem* item) {
        if (refreshing_) return;
        const TuneValue* v = tune_->find(name);
        const std::size_t index =
            std::size_t(item->row()) * std::size_t(v->cols) + std::size_t(item->column());
        const auto number = typed_number(item->text());
        if (!number) {
            error_->setText("«" + item->text() + "» no es un número");
            after_change();
            return;
        }
        edit([&] { tune_->set_number(name, index, *number); });
        (void)table;
    });
    bindings_.push_back(
        {[this, table, name] {
             const TuneValue* v = tune_->find(name);
             for (int r = 0; r < v->rows; ++r)
                 for (int c = 0; c < v->cols; ++c) {
                     const QString text = qt(tune_->shown_cell(
                         *v, std::size_t(r) * std::size_t(v->cols) + std::size_t(c)));
                     if (QTableWidgetItem* item = table->item(r, c))
                         item->setText(text);
                     else
                         table->setItem(r, c, new QTableWidgetItem(text));
                 }
         },
         nullptr,
         {},
         {}});
    return table;
}

QWidget* TuneTab::table_page(const TableEditorEntry& table) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(qt(table.title.empty() ? table.table_id : table.title), page));
    const std::optional<MapData> map = tune_table_map(*tune_, table);
    if (!map) {
        layout->addWidget(new QLabel("La tabla no tiene sus valores en el tune", page));
        return page;
    }
    auto* view = new MapTableView(page);
    view->setObjectName("tune_table_view");
    view->setMinimumHeight(320);
    // The view keeps no history of its own: each change becomes one step of the tune's, which
    // the tab's Deshacer and the window's keys go back through.
    for (const char* name : {"table_undo", "table_redo"})
        if (QAction* action = view->action(name)) action->setVisible(false);
    view->set_map(*map);
    view->setEnabled(tune_->find(table.z_bins)->can_edit());
    const std::string name = table.z_bins;
    connect(view, &MapTableView::map_edited, this,
            [this, view, name](const MapData& edited) { table_edited(view, name, edited); });
    connect(view, &MapTableView::edit_refused, error_, &QLabel::setText);
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        QHeaderView* header = axis == Qt::Horizontal ? view->grid()->horizontalHeader()
                                                     : view->grid()->verticalHeader();
        header->setToolTip("Doble clic en un valor del eje para cambiarlo");
        connect(header, &QHeaderView::sectionDoubleClicked, this,
                [this, view, axis](int section) { open_bin_editor(view, axis, section); });
    }
    TableBinding& binding = tables_.emplace_back();
    binding.view = view;
    binding.entry = table;
    bindings_.push_back({[this, view, table] {
                             if (!in_view_edit_) {
                                 sync_table(view, table);
                                 return;
                             }
                             // The view is inside its own change: it is shown the tune's
                             // values (rounded, or back where refused) once that is over.
                             QMetaObject::invokeMethod(
                                 this,
                                 [this, shown = QPointer<MapTableView>(view), table] {
                                     if (shown) sync_table(shown, table);
                                 },
                                 Qt::QueuedConnection);
                         },
                         nullptr,
                         {},
                         {}});
    // Beside the table, the same table as a surface that follows every change.
    auto* beside = new QSplitter(page);
    beside->addWidget(view);
    auto* surface = new TableSurfaceView(beside);
    surface->set_map(*map);
    beside->addWidget(surface);
    tables_.back().surface = surface;
    beside->setStretchFactor(0, 3);
    beside->setStretchFactor(1, 2);
    bindings_.push_back({[this, surface, table] {
                             if (const auto now = tune_table_map(*tune_, table))
                                 surface->set_map(*now);
                         },
                         nullptr,
                         {},
                         {}});
    layout->addWidget(beside, 1);
    return page;
}

void TuneTab::table_edited(MapTableView* view, const std::string& name, const MapData& map) {
    if (refreshing_) return;
    const TuneValue* value = tune_->find(name);
    if (!value || map.rows != value->rows || map.cols != value->cols) return;
    std::vector<std::pair<std::size_t, double>> cells;
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c) {
            const std::size_t index = std::size_t(r) * std::size_t(map.cols) + std::size_t(c);
            const double now = map.values[std::size_t(r)][std::size_t(c)];
            if (!(now == value->numbers[index])) cells.emplace_back(index, now);
        }
    if (cells.empty()) return;
    in_view_edit_ = true;
    edit([&] { tune_->set_numbers(name, cells); });
    in_view_edit_ = false;
    (void)view;
}

void TuneTab::sync_table(MapTableView* view, const TableEditorEntry& entry) {
    const std::optional<MapData> map = tune_table_map(*tune_, entry);
    if (!map) return;
    const MapData& shown = view->map();
    if (shown.values == map->values && shown.row_axis == map->row_axis &&
        shown.col_axis == map->col_axis && view->undo_stack()->count() == 0)
        return;
    // A new map forgets the selection and the locks; the tuner keeps both.
    const std::optional<CellRect> selection = view->selection();
    std::set<CellIndex> locked = view->locked_cells();
    const bool was_refreshing = refreshing_;
    refreshing_ = true;
    view->set_map(*map);
    refreshing_ = was_refreshing;
    if (!locked.empty()) view->set_locked_cells(std::move(locked));
    if (selection) view->select(*selection);
}

void TuneTab::show_operating_point(const SampleBuffer::Snapshot& snapshot,
                                   const std::string& source) {
    const Sample* newest = snapshot.newest();
    // Only a new sample moves the point: an idle link shows none.
    const bool fresh = newest && snapshot.total != point_total_;
    point_total_ = snapshot.total;
    for (const TableBinding& table : tables_) {
        std::optional<OperatingPoint> point;
        if (fresh) {
            // The table's own channels, from this session's source only.
            const auto x = named_value(*newest, source, table.entry.x_channel);
            const auto y = named_value(*newest, source, table.entry.y_channel);
            if (x && y) point = locate_operating_point(table.view->map(), *x, *y);
        }
        if (point)
            table.view->set_operating_point(*point, newest->timestamp);
        else
            table.view->clear_operating_point();
        if (table.surface) table.surface->set_marker(table.view->surface_marker());
    }
}

MapTableView* TuneTab::table_view() const {
    return tables_.empty() ? nullptr : tables_.front().view;
}

bool TuneTab::edit_table_bin(Qt::Orientation axis, int index, const QString& typed) {
    if (!tune_ || tables_.empty()) return false;
    const TableEditorEntry& entry = tables_.front().entry;
    const std::string& bins = axis == Qt::Horizontal ? entry.x_bins : entry.y_bins;
    const TuneValue* value = tune_->find(bins);
    if (!value || !value->is_numeric() || index < 0 ||
        std::size_t(index) >= value->numbers.size()) {
        error_->setText("La tabla no tiene ese valor de eje en el tune");
        return false;
    }
    const auto number = typed_number(typed);
    if (!number) {
        error_->setText("«" + typed + "» no es un número");
        return false;
    }
    return edit([&] { tune_->set_number(bins, std::size_t(index), *number); });
}

void TuneTab::open_bin_editor(MapTableView* view, Qt::Orientation axis, int section) {
    QHeaderView* header =
        axis == Qt::Horizontal ? view->grid()->horizontalHeader() : view->grid()->verticalHeader();
    const auto found = std::find_if(tables_.begin(), tables_.end(),
                                    [view](const TableBinding& t) { return t.view == view; });
    if (found == tables_.end()) return;
    const std::string& bins = axis == Qt::Horizontal ? found->entry.x_bins : found->entry.y_bins;
    const TuneValue* value = tune_->find(bins);
    if (!value || !value->is_numeric() || std::size_t(section) >= value->cells.size()) return;
    // A small editor over the bin itself, as a cell is edited; Enter keeps, Escape leaves it.
    auto* editor = new QLineEdit(header->viewport());
    editor->setObjectName("tune_bin_editor");
    editor->setText(qt(tune_->shown_cell(*value, std::size_t(section))));
    editor->selectAll();
    const int position = header->sectionViewportPosition(section);
    const int size = header->sectionSize(section);
    if (axis == Qt::Horizontal)
        editor->setGeometry(position, 0, std::max(size, 60), header->height());
    else
        editor->setGeometry(0, position, std::max(header->width(), 60), size);
    const std::string name = bins;
    auto done = std::make_shared<bool>(false);
    connect(editor, &QLineEdit::returnPressed, this, [this, editor, axis, section, done] {
        if (*done) return;
        *done = true;
        const QString typed = editor->text();
        editor->deleteLater();
        // The bin goes through the table in front: the first one, as the page has one.
        if (!tables_.empty()) edit_table_bin(axis, section, typed);
    });
    connect(editor, &QLineEdit::editingFinished, editor, [editor, done] {
        if (*done) return;
        *done = true;
        editor->deleteLater();
    });
    editor->show();
    editor->setFocus();
    (void)name;
}

QWidget* TuneTab::curve_page(const CurveDefinition& curve) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(qt(curve.title.empty() ? curve.name : curve.title), page));
    const TuneValue* x = tune_->find(curve.x_bins);
    std::vector<std::string> lines;
    for (const std::string& y_bins : curve.y_bins) {
        const TuneValue* y = tune_->find(y_bins);
        if (y && y->is_numeric()) lines.push_back(y_bins);
    }
    if (!x || !x->is_numeric() || lines.empty()) {
        layout->addWidget(new QLabel("La curva no tiene sus valores en el tune", page));
        return page;
    }
    CurveDefinition shown = curve;
    std::vector<std::string> labels;
    for (const std::string& y_bins : lines) {
        const auto at = std::find(curve.y_bins.begin(), curve.y_bins.end(), y_bins);
        const std::size_t i = std::size_t(at - curve.y_bins.begin());
        labels.push_back(i < curve.line_labels.size() ? curve.line_labels[i] : std::string());
    }
    shown.y_bins = lines;
    shown.line_labels = labels;
    auto* row = new QHBoxLayout;
    auto* graph = new CurveGraph(
        *tune_, shown,
        [this, lines](std::size_t line, std::size_t index, double value) {
            edit([&] { tune_->set_number(lines[line], index, value); });
        },
        page);
    row->addWidget(graph, 1);
    // The table: the bins, then one column of values per line, all editable.
    std::size_t count = x->cells.size();
    for (const std::string& name : lines) count = std::min(count, tune_->find(name)->cells.size());
    auto* table = new QTableWidget(static_cast<int>(count), int(lines.size()) + 1, page);
    table->setObjectName("tune_curve_table");
    QStringList headers{qt(curve.x_label.empty() ? curve.x_bins : curve.x_label)};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string header = lines.size() > 1 && !labels[i].empty() ? labels[i] : curve.y_label;
        headers << qt(header.empty() ? lines[i] : header);
    }
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    std::vector<std::string> columns{curve.x_bins};
    columns.insert(columns.end(), lines.begin(), lines.end());
    connect(table, &QTableWidget::itemChanged, this, [this, columns](QTableWidgetItem* item) {
        if (refreshing_) return;
        const auto number = typed_number(item->text());
        if (!number) {
            error_->setText("«" + item->text() + "» no es un número");
            after_change();
            return;
        }
        const std::string& name = columns[std::size_t(item->column())];
        edit([&] { tune_->set_number(name, std::size_t(item->row()), *number); });
    });
    bindings_.push_back({[this, table, graph, columns, count] {
                             for (std::size_t column = 0; column < columns.size(); ++column) {
                                 const TuneValue* v = tune_->find(columns[column]);
                                 for (std::size_t r = 0; r < count; ++r) {
                                     const QString text = qt(tune_->shown_cell(*v, r));
                                     if (QTableWidgetItem* item = table->item(int(r), int(column)))
                                         item->setText(text);
                                     else
                                         table->setItem(int(r), int(column),
                                                        new QTableWidgetItem(text));
                                 }
                             }
                             graph->update();
                         },
                         nullptr,
                         {},
                         {}});
    int width = table->verticalHeader()->width() + 24;
    table->resizeColumnsToContents();
    for (int c = 0; c < table->columnCount(); ++c) width += table->columnWidth(c);
    table->setMinimumWidth(std::min(width, 480));
    row->addWidget(table);
    layout->addLayout(row, 1);
    return page;
}

bool TuneTab::edit(const std::function<void()>& change) {
    bool done = true;
    try {
        change();
        error_->clear();
    } catch (const DataError& error) {
        error_->setText(QString::fromUtf8(error.what()));
        done = false;
    }
    after_change();
    emit tune_changed();
    return done;
}

void TuneTab::after_change() {
    refreshing_ = true;
    for (const Binding& binding : bindings_) {
        if (binding.refresh) binding.refresh();
        if (!binding.widget) continue;
        if (!binding.visible.empty()) {
            const auto shown = tune_->evaluate(std::string_view(binding.visible));
            binding.widget->setVisible(!shown || *shown != 0);
        }
        if (!binding.enable.empty()) {
            const auto enabled = tune_->evaluate(std::string_view(binding.enable));
            binding.widget->setEnabled(!enabled || *enabled != 0);
        }
    }
    refreshing_ = false;
    refresh_menu_conditions();
    refresh_changes();
}

void TuneTab::refresh_changes() {
    changes_->clear();
    if (!tune_) return;
    for (const std::string& name : tune_->changed()) {
        const TuneValue* value = tune_->find(name);
        const std::vector<std::string>& before = *tune_->original_cells(name);
        QString text;
        if (value->cells.size() == 1) {
            text = qt(name) + ": " + qt(tune_->shown_text(*value, before[0])) + " → " +
                   qt(tune_->shown_cell(*value, 0));
        } else {
            int cells = 0;
            for (std::size_t i = 0; i < before.size(); ++i) cells += before[i] != value->cells[i];
            text = qt(name) + ": " + qt(text::integer(cells)) + (cells == 1 ? " celda" : " celdas");
        }
        auto* item = new QListWidgetItem(text, changes_);
        item->setData(Qt::UserRole, qt(name));
    }
}

void TuneTab::undo() {
    if (!tune_ || !tune_->can_undo()) return;
    tune_->undo();
    after_change();
    emit tune_changed();
}

void TuneTab::redo() {
    if (!tune_ || !tune_->can_redo()) return;
    tune_->redo();
    after_change();
    emit tune_changed();
}

}  // namespace qz
