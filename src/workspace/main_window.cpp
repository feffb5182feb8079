#include "workspace/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/analysis_inputs.h"
#include "definitions/gauge_configurations.h"
#include "definitions/table_editor.h"
#include "logs/log_naming.h"
#include "logs/log_replay.h"
#include "platform/asset_locator.h"
#include "reports/pdf_summary.h"
#include "reports/qt/session_report.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/channel_list_view.h"
#include "widgets/fuel_analysis_dialog.h"
#include "widgets/log_review_view.h"
#include "widgets/palette.h"
#include "widgets/screen_geometry.h"
#include "widgets/tooltip.h"
#include "workspace/command_guard.h"
#include "workspace/compare_tab.h"
#include "workspace/connection_bar.h"
#include "workspace/dialogs.h"
#include "workspace/file_kind.h"
#include "workspace/live_panel.h"
#include "workspace/log_loader.h"
#include "workspace/log_review_tab.h"
#include "workspace/log_tab.h"
#include "workspace/manual_tab.h"
#include "workspace/map_editor_tab.h"
#include "workspace/program_info.h"
#include "workspace/qt_path.h"
#include "workspace/status_lines.h"
#include "workspace/style_helpers.h"
#include "workspace/telemetry_session.h"
#include "workspace/window_settings.h"

namespace qz {

QString asset_dir() {
    // Beside the program in the build folder, or in the data folder where it is installed.
    return QString::fromStdU16String(
        find_asset_dir(to_fs_path(QCoreApplication::applicationDirPath())).u16string());
}

namespace {

QString css(const Color& colour) {
    return colour.qname();
}

// Some platforms bind no key to a standard command: the key desktop programs use then.
QList<QKeySequence> standard_keys(QKeySequence::StandardKey command, const QKeySequence& fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty()) keys = {fallback};
    return keys;
}

QString or_else(const std::string& text, const char* absent) {
    return text.empty() ? QString::fromUtf8(absent) : QString::fromStdString(text);
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<QSettings> settings)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)),
      map_a_("Base Map"),
      map_b_(map_a_.clone("Comparison Map")),
      settings_(std::move(settings)) {
    if (auto* real = dynamic_cast<QtDialogs*>(dialogs_.get()))
        real->remember_folders_in(settings_.get());
    show_splash();
    setWindowTitle(APP_NAME + "  |  v" + VERSION);
    runtime_ = detect_runtime();
    const WindowSize size = desktop_window_size(*this);
    resize(size.width, size.height);
    setMinimumSize(1100, 720);
    // Qt converts point sizes at the screen's logical pixels per inch; nothing else to scale.

    const QString platform = QString::fromStdString(runtime_.label());
    lines_ = new StatusLines("DESCONECTADO · " + platform,
                             "Pasa el ratón sobre un dato para ver qué significa",
                             platform + "   |   Puerto: sin ECU   |   esperando hardware real",
                             LivePanel::first_quick_text(), this);
    session_ = new TelemetrySession(this);

    configure_style();
    build_menu();
    build_header();
    build_body();
    wire_parts();
    add_shortcuts();
    setAcceptDrops(true);
    connection_->refresh_ports_soon();
    restore_settings();
    session_->start();
}

MainWindow::~MainWindow() {
    delete splash_.data();
    // Dialogs still open (the VE analysis) go first: the window's children are deleted in the
    // order they were made, and the style they draw with, made early, would be gone by then.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow()) delete child;
}

void MainWindow::show_splash() {
    hide();
    auto* window = new QLabel(
        nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    window->setObjectName("splash");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(1080, 505);
    window->setAlignment(Qt::AlignCenter);
    window->setStyleSheet(QString("QLabel { background: %1; }").arg(css(COLORS.bg)));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->size() : QSize(1080, 505);
    window->move(std::max(0, (screen_size.width() - 1080) / 2),
                 std::max(0, (screen_size.height() - 505) / 2));

    const QString cover = QDir(asset_dir()).filePath("qz-motor-cover.gif");
    QPixmap image;
    if (QFileInfo::exists(cover) && image.load(cover, "GIF")) {
        splash_image_ = image;
        window->setPixmap(splash_image_);  // centred; cut at the edges when larger
    } else {
        window->setText(APP_NAME);
        window->setFont(arial(38, true));
        window->setStyleSheet(
            QString("QLabel { background: %1; color: %2; }").arg(css(COLORS.bg), css(COLORS.blue)));
    }
    splash_ = window;
    window->show();
    QCoreApplication::processEvents();
    QTimer::singleShot(SPLASH_MS, this, [this] { close_splash(); });
}

void MainWindow::close_splash() {
    delete splash_.data();
    // The picture is needed only while the splash shows.
    splash_image_ = QPixmap();
    show();
}

void MainWindow::configure_style() {
    // Fusion is Qt's flat base theme; the sheet gives it the program's colours and spacings.
    // Dialogs are the window's children and take the sheet too, so they get the whole dark look
    // rather than a mix of dark buttons on light boxes.
    QStyle* fusion = QStyleFactory::create("Fusion");
    fusion->setParent(this);  // the window owns its style
    setStyle(fusion);
    setStyleSheet(QString(R"(
QMainWindow { background: %1; }
QWidget#live_panel, QWidget#map_editor_tab, QWidget#log_tab, QWidget#compare_tab,
QWidget#manual_tab, QWidget#channels_tab { background: %1; }
QTabWidget::pane { background: %1; border: 0; }
QTabWidget > QWidget { background: %1; }
QTabBar::tab { background: %2; color: %3; padding: 8px 18px; border: 0; }
QTabBar::tab:selected { background: %4; color: white; }
QTabBar { qproperty-drawBase: 0; background: %1; border: 0; }
QPushButton { background: %5; color: %6; border: 0; padding: 8px; }
QPushButton:hover { background: %4; }
QPushButton:disabled { background: %2; color: %7; }
QComboBox { background: %5; color: %6; }
QComboBox QAbstractItemView { background: %5; color: %6; }
QTableView { background: %2; color: %3; border: 0; gridline-color: %2; }
QHeaderView { background: %2; border: 0; }
QHeaderView::section { background: %5; color: %4; border: 0; }
QTableCornerButton::section { background: %2; border: 0; }
QMenuBar { background: %2; color: %6; }
QMenuBar::item:selected { background: %4; }
QMenu { background: %2; color: %6; }
QMenu::item:selected { background: %4; }
QScrollBar:vertical { background: %2; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %5; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QDialog { background: %2; color: %6; }
QDialog QLabel { color: %6; background: transparent; }
QDialog QListView, QDialog QTreeView, QDialog QLineEdit { background: %5; color: %6; border: 0; }
QDialog QPushButton { min-width: 72px; padding: 6px 12px; }
QToolBar { background: %1; border: 0; spacing: 1px; }
QToolButton { background: %5; color: %6; border: 0; padding: 3px 5px; }
QToolButton:hover { background: %4; }
QToolButton:disabled { color: %7; }
QLabel#map_table_axes { color: %3; padding: 2px 0; }
)")
                      .arg(css(COLORS.bg), css(COLORS.panel), css(COLORS.silver), css(COLORS.blue),
                           css(COLORS.panel2), css(COLORS.white), css(COLORS.muted)));
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu("Archivo");
    file->setTearOffEnabled(false);
    auto add = [this](QMenu* menu, const QString& text, std::function<void()> command) {
        return menu->addAction(text, this, [this, command] { guarded(*dialogs_, command); });
    };
    add(file, "Abrir mapa…", [this] { map_editor_->open_map(); })->setShortcut(QKeySequence::Open);
    add(file, "Cargar definición ECU (.ini)…", [this] { load_definition(); });
    add(file, "Guardar mapa…", [this] {
        map_editor_->save_map();
    })->setShortcut(QKeySequence::Save);
    save_tune_action_ = add(file, "Guardar tune como…", [this] { map_editor_->save_tune_copy(); });
    save_tune_action_->setShortcuts(
        standard_keys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    save_tune_action_->setEnabled(false);
    recent_menu_ = file->addMenu("Recientes");
    fill_recent_menu();
    file->addSeparator();
    add(file, "Analizar VE…", [this] { analyze_ve(); });
    file->addSeparator();
    add(file, "Exportar log CSV…", [this] { log_->export_csv(); });
    add(file, "Exportar resumen PDF…", [this] { log_->export_pdf(); });
    add(file, "Exportar informe…", [this] { export_report(); });
    add_log_commands(file);
    file->addSeparator();
    file->addAction("Salir", this, [this] { close(); })
        ->setShortcuts(standard_keys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    auto bar_command = [this](const QString& text, std::function<void()> command) {
        QAction* action = menuBar()->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, command] { guarded(*dialogs_, command); });
    };
    // Filled once the map tab exists.
    edit_menu_ = menuBar()->addMenu("Editar");
    QMenu* link = menuBar()->addMenu("Conexión");
    add(link, "Actualizar puertos", [this] {
        connection_->refresh_ports();
    })->setShortcut(QKeySequence(Qt::Key_F5));
    add(link, "Conectar / Desconectar", [this] { connection_->toggle_connection(); });
    add(link, "Frecuencia de sondeo (definición ECU)…", [this] { choose_poll_rate(); });
    QAction* reconnect = link->addAction("Reconectar automáticamente");
    reconnect->setObjectName("auto_reconnect_action");
    reconnect->setCheckable(true);
    reconnect->setChecked(session_->auto_reconnect());
    connect(reconnect, &QAction::toggled, session_, &TelemetrySession::set_auto_reconnect);
    QMenu* help = menuBar()->addMenu("Manual y funciones");
    add(help, "Manual y funciones", [this] { show_manual(); });
    QAction* full = add(help, "Pantalla completa", [this] { toggle_live_full_screen(); });
    // The platform's own key first when it has one; F11 everywhere.
    QList<QKeySequence> full_keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (!full_keys.contains(QKeySequence(Qt::Key_F11))) full_keys << QKeySequence(Qt::Key_F11);
    full->setShortcuts(full_keys);
    bar_command("Ayuda", [this] { show_about(); });
}

void MainWindow::build_header() {
    // Header, body and footer stack in the central widget.
    auto* central = new QWidget;
    central->setObjectName("central");
    central->setStyleSheet(QString("QWidget#central { background: %1; }").arg(css(COLORS.bg)));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    auto* header = new QFrame;
    header_ = header;
    header->setObjectName("header");
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 8);
    row->setSpacing(0);

    auto* logo = new QHBoxLayout;
    logo->setSpacing(0);
    logo->addWidget(styled_label("QZ", COLORS.blue, COLORS.bg, arial(34, true)), 0,
                    Qt::AlignVCenter);
    logo->addWidget(styled_label(" MOTOR", COLORS.white, COLORS.bg, arial(27, true)), 0,
                    Qt::AlignVCenter);
    QLabel* garage = styled_label(" GARAGE", COLORS.red, COLORS.bg, arial(17, true));
    garage->setContentsMargins(0, 17, 0, 0);
    logo->addWidget(garage, 0, Qt::AlignVCenter);
    row->addLayout(logo);
    row->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    QLabel* status =
        styled_label(lines_->status(), lines_->status_colour(), COLORS.bg, arial(10, true));
    status->setObjectName("status_line");
    connect(lines_, &StatusLines::status_changed, status,
            [status](const QString& text, Color colour) {
                status->setText(text);
                set_label_colours(status, colour.qname(), COLORS.bg);
            });
    right->addWidget(status, 0, Qt::AlignRight | Qt::AlignTop);
    right->addSpacing(8);
    connection_ = new ConnectionBar(*session_, *lines_, *dialogs_);
    right->addWidget(connection_);
    right->addSpacing(8);
    right->addStretch(1);
    row->addLayout(right);
    column->addWidget(header);
}

void MainWindow::build_body() {
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    auto* body = new QWidget;
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(18, 0, 18, 10);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    tabs_->setDocumentMode(true);
    body_layout->addWidget(tabs_);
    column->addWidget(body, 1);

    live_ = new LivePanel;
    live_->setObjectName("live_panel");
    map_editor_ = new MapEditorTab(map_a_, *lines_, *dialogs_);
    map_editor_->setObjectName("map_editor_tab");
    log_ = new LogTab(*session_, *lines_, *dialogs_);
    log_->setObjectName("log_tab");
    compare_ = new CompareTab(map_a_, map_b_, *lines_, *dialogs_);
    compare_->setObjectName("compare_tab");
    manual_ = new ManualTab;
    manual_->setObjectName("manual_tab");
    channels_ = new ChannelListView;
    channels_->setObjectName("channels_tab");
    const std::pair<QWidget*, const char*> pages[] = {
        {live_, "PANEL EN VIVO"},        {map_editor_, "EDITOR DE MAPAS"},
        {log_, "REGISTRO Y ANÁLISIS"},   {compare_, "COMPARAR MAPAS"},
        {manual_, "MANUAL Y FUNCIONES"}, {channels_, "CANALES"},
    };
    for (const auto& [page, title] : pages) {
        // The window's sheet paints the page (see configure_style): a sheet of its own would
        // polish the whole page again.
        page->setAttribute(Qt::WA_StyledBackground, true);
        tabs_->addTab(page, title);
    }
    tabs_->setCurrentIndex(0);

    auto* footer = new QFrame;
    footer_ = footer;
    footer->setFixedHeight(28);
    footer->setObjectName("footer");
    footer->setStyleSheet(QString("QFrame#footer { background: %1; }").arg(css(COLORS.panel2)));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel* fixed =
        styled_label("USB / ELM327 · MS1 / MS2 / MS3 · Microsquirt", COLORS.muted, COLORS.panel2);
    fixed->setContentsMargins(14, 0, 14, 0);
    QLabel* hover = styled_label(lines_->hover(), COLORS.blue, COLORS.panel2);
    hover->setObjectName("hover_line");
    hover->setContentsMargins(14, 0, 14, 0);
    // The hover line takes what the other two leave; a longer text is cut at the right.
    hover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hover->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(lines_, &StatusLines::hover_changed, hover, &QLabel::setText);
    QLabel* port_line = styled_label(lines_->port_line(), COLORS.silver, COLORS.panel2);
    port_line->setObjectName("port_line");
    port_line->setContentsMargins(14, 0, 14, 0);
    connect(lines_, &StatusLines::port_line_changed, port_line, &QLabel::setText);
    row->addWidget(fixed);
    row->addWidget(hover, 1);
    row->addWidget(port_line);
    column->addWidget(footer);
}

void MainWindow::wire_parts() {
    // The Tabla view's own commands: one undo history and one selection, whichever way reached.
    for (QAction* action : map_editor_->edit_actions()) {
        if (action)
            edit_menu_->addAction(action);
        else
            edit_menu_->addSeparator();
    }
    connect(lines_, &StatusLines::quick_changed, live_, &LivePanel::show_quick);
    live_->show_quick(lines_->quick());
    connect(session_, &TelemetrySession::ticked, live_, &LivePanel::show_snapshot);
    connect(session_, &TelemetrySession::ticked, log_, &LogTab::show_snapshot);
    connect(session_, &TelemetrySession::ticked, map_editor_, &MapEditorTab::show_operating_point);
    connect(map_editor_, &MapEditorTab::modified_changed, this, [this](bool modified) {
        setWindowTitle(APP_NAME + "  |  v" + VERSION + (modified ? " *" : ""));
    });
    connect(session_, &TelemetrySession::ticked, channels_,
            [this](const SampleBuffer::Snapshot& snapshot) {
                const Sample* newest = snapshot.newest();
                if (newest) channels_->show_sample(*newest);
            });
    connect(channels_, &ChannelListView::channel_chosen, this,
            [this](int index) { guarded(*dialogs_, [this, index] { graph_channel(index); }); });
    connect(live_, &LivePanel::gauge_keys_changed, this, [this] {
        if (!settings_) return;
        QStringList keys;
        for (const std::string& key : live_->gauge_keys()) keys << QString::fromStdString(key);
        settings_->setValue(settings_key::GAUGES, keys);
    });
    connect(session_, &TelemetrySession::link_lost, connection_, &ConnectionBar::show_lost_link);
    connect(session_, &TelemetrySession::reconnecting_started, connection_,
            &ConnectionBar::show_reconnecting);
    connect(session_, &TelemetrySession::reconnected, connection_,
            &ConnectionBar::show_reconnected);
    connect(session_, &TelemetrySession::reconnect_gave_up, connection_,
            &ConnectionBar::show_lost_link);
    connect(session_, &TelemetrySession::tick_failed, this, [this](const QString& message) {
        lines_->set_status("ERROR INTERNO · " + message, COLORS.red);
    });
    connect(log_, &LogTab::report_requested, this,
            [this] { guarded(*dialogs_, [this] { export_report(); }); });
    connect(map_editor_, &MapEditorTab::duplicate_requested, compare_,
            [this] { guarded(*dialogs_, [this] { compare_->duplicate_map(); }); });
    connect(map_editor_, &MapEditorTab::map_opened, this, [this](const QString& file) {
        tabs_->setCurrentWidget(map_editor_);
        remember_file(file);
    });
    connect(map_editor_, &MapEditorTab::tune_available, save_tune_action_, &QAction::setEnabled);
    connect(map_editor_, &MapEditorTab::analysis_requested, this,
            [this] { guarded(*dialogs_, [this] { analyze_ve(); }); });
    connect(compare_, &CompareTab::map_b_duplicated, this,
            [this] { tabs_->setCurrentWidget(compare_); });
    wire_logs();
}

void MainWindow::load_definition() {
    const std::optional<QString> chosen =
        dialogs_->open_file({{"Definición TunerStudio", "*.ini"}, {"Todos", "*.*"}});
    if (chosen) load_definition_file(*chosen);
}

bool MainWindow::load_definition_file(const QString& file, bool quietly) {
    EcuDefinition loaded;
    try {
        loaded = qz::load_definition(to_fs_path(file));
    } catch (const Error& e) {  // unreadable, or not a definition
        if (!quietly) dialogs_->show_error("Definición no válida", QString::fromUtf8(e.what()));
        return false;
    }
    definition_ = std::move(loaded);
    // A definition that declares its output channels can be polled; one without them (or with
    // channels this program cannot read) still names the firmware.
    try {
        output_channels_ =
            std::make_shared<const OutputChannelDefinition>(load_output_channels(to_fs_path(file)));
        if (output_channels_->channels().empty()) output_channels_.reset();
    } catch (const Error&) {
        output_channels_.reset();
    }
    session_->set_definition(output_channels_);
    try {
        map_editor_->set_table_editors(load_table_editor(to_fs_path(file)),
                                       definition_ ? definition_->signature() : std::string());
    } catch (const Error&) {
        map_editor_->set_table_editors({});
    }
    definition_gauges_ = output_channels_ ? load_gauge_configurations(to_fs_path(file))
                                          : std::vector<GaugeConfiguration>{};
    if (!session_->replaying()) show_definition_channels();
    remember_file(file);
    if (settings_) settings_->setValue(settings_key::DEFINITION, file);

    const QString signature = or_else(definition_->signature(), "firma no declarada");
    const QString version = or_else(definition_->version(), "versión no declarada");
    const QString ini_version = or_else(definition_->ini_spec_version(), "n/d");
    const QString sections = QString::fromStdString(
        text::integer(static_cast<std::int64_t>(definition_->sections.size())));
    lines_->set_status_text("DEFINICIÓN CARGADA · " + signature);
    lines_->set_hover("Firmware: " + signature + " · versión: " + version + " · INI spec " +
                      ini_version);
    lines_->set_quick("Definición ECU cargada.\n\nFirma: " + signature + "\nVersión: " + version +
                      "\nSecciones: " + sections +
                      "\n\nLa definición se usa para identificar el firmware; el transporte "
                      "continúa en modo lectura.");
    return true;
}

namespace {

// The cells of `analysis` that map A's locks cover, on the table's own (rising) axes.
std::vector<std::vector<bool>> locked_table_cells(const AnalysisTable& analysis,
                                                  const std::set<CellIndex>& locked) {
    const std::size_t rows = analysis.table.load.bins.size();
    const std::size_t cols = analysis.table.rpm.bins.size();
    std::vector<std::vector<bool>> out(rows, std::vector<bool>(cols, false));
    for (const auto& [row, col] : locked)
        if (row >= 0 && col >= 0 && std::size_t(row) < rows && std::size_t(col) < cols)
            out[std::size_t(analysis.table_row(row))][std::size_t(analysis.table_col(col))] = true;
    return out;
}

}  // namespace

void MainWindow::analyze_ve() {
    if (analysis_) {
        analysis_->raise();
        analysis_->activateWindow();
        return;
    }
    AnalysisTable ve;
    try {
        ve = analysis_table_from_map(map_a_, "mapa A");
    } catch (const DataError& e) {
        dialogs_->show_error("Análisis no disponible", QString::fromUtf8(e.what()));
        return;
    }
    const LoadChannel load = ve.load;
    std::vector<AnalysisSource> sources;
    sources.push_back({"Muestras en memoria", [this, load] {
                           const std::vector<Sample> held = session_->samples().all();
                           return analysis_samples(held, load);
                       }});
    // Every log open for review, as it was read.
    for (LogReviewTab* tab : findChildren<LogReviewTab*>()) {
        std::shared_ptr<const LogData> log = tab->view()->log();
        if (!log) continue;
        sources.push_back({"Registro · " + QFileInfo(tab->file()).fileName(),
                           [log, load] { return analysis_samples_from_log(*log, load); }});
    }
    std::vector<AnalysisTarget> targets;
    try {
        AnalysisTable target = afr_target_from_map(map_b_, "mapa B");
        // A target on the other load axis would be read at the wrong points.
        if (target.load == load)
            targets.push_back(
                {"Mapa B · " + QString::fromStdString(map_b_.name), std::move(target.table)});
    } catch (const DataError&) {  // map B is no AFR table with axes: the number target stays
    }
    auto* dialog =
        new FuelAnalysisDialog(ve.table, std::move(sources), std::move(targets),
                               locked_table_cells(ve, map_editor_->locked_cells()), this);
    dialog->setObjectName("fuel_analysis_dialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    analysis_ = dialog;
    connect(dialog, &FuelAnalysisDialog::proposal_accepted, this,
            [this, ve](const std::vector<ProposedCell>& cells) {
                std::vector<std::pair<CellIndex, double>> writes;
                writes.reserve(cells.size());
                const int decimals = proposal_decimals(map_a_);
                for (const ProposedCell& cell : cells)
                    writes.push_back({{ve.map_row(cell.row), ve.map_col(cell.col)},
                                      round_to_decimals(cell.value, decimals)});
                map_editor_->write_cells("Propuesta de VE", writes);
                lines_->set_status_text(
                    "PROPUESTA DE VE APLICADA · " +
                    QString::fromStdString(text::integer(std::int64_t(writes.size()))) +
                    (writes.size() == 1 ? " celda" : " celdas"));
                // The next run starts from the corrected table.
                try {
                    const AnalysisTable now = analysis_table_from_map(map_a_, "mapa A");
                    if (analysis_)
                        analysis_->set_ve_table(
                            now.table, locked_table_cells(now, map_editor_->locked_cells()));
                } catch (const DataError&) {
                }
            });
    dialog->show();
}

namespace {

// The rates offered for the definition profile's realtime requests, in Hz.
constexpr double POLL_RATES[] = {5, 10, 20, 50, 100};

}  // namespace

void MainWindow::choose_poll_rate() {
    QStringList items;
    int current = 0;
    for (int i = 0; i < int(std::size(POLL_RATES)); ++i) {
        items << QString::fromStdString(text::integer(std::int64_t(POLL_RATES[i]))) + " Hz";
        if (POLL_RATES[i] == session_->poll_rate()) current = i;
    }
    const std::optional<int> chosen = dialogs_->choose(
        "Peticiones por segundo a la ECU (desde la próxima conexión)", items, current);
    if (!chosen || *chosen < 0 || *chosen >= int(std::size(POLL_RATES))) return;
    session_->set_poll_rate(POLL_RATES[*chosen]);
    if (settings_) settings_->setValue(settings_key::POLL_RATE, POLL_RATES[*chosen]);
    lines_->set_status_text("SONDEO · " + items[*chosen] +
                            (session_->connected() ? " desde la próxima conexión" : ""));
}

void MainWindow::graph_channel(int index) {
    if (!output_channels_ || index < 0 || std::size_t(index) >= output_channels_->channels().size())
        return;
    const std::string& name = output_channels_->channels()[std::size_t(index)].name;
    QStringList curves;
    for (const std::string& key : live_->graph_keys()) {
        const std::optional<Channel> channel = channel_by_key(key);
        curves << QString::fromUtf8(channel ? channel_info(*channel).title : key);
    }
    const std::optional<int> curve = dialogs_->choose(
        "Curva del gráfico que pasa a mostrar " + QString::fromStdString(name), curves, 0);
    if (!curve) return;
    live_->set_graph_curve(*curve, name);
    lines_->set_status_text("GRÁFICO · " + QString::fromStdString(name) + " en lugar de " +
                            curves[*curve]);
}

void MainWindow::show_about() {
    dialogs_->show_info(APP_NAME, APP_NAME + " v" + VERSION +
                                      "\n\nTaller profesional de diagnóstico y calibración.\n"
                                      "Offline-first · código libre · VRT9");
}

void MainWindow::show_manual() {
    tabs_->setCurrentWidget(manual_);
}

void MainWindow::open_files(const QStringList& files) {
    for (const QString& file : files) {
        switch (file_kind(file)) {
            case FileKind::map:
                map_editor_->open_map_file(file);
                break;
            case FileKind::definition:
                load_definition_file(file);
                break;
            case FileKind::log:
                open_log_file(file);
                break;
            case FileKind::unknown:
                dialogs_->show_error(
                    "Archivo no reconocido",
                    "No se reconoce el tipo de archivo: " + QFileInfo(file).fileName());
                break;
        }
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) return event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    event->acceptProposedAction();
    guarded(*dialogs_, [&] { open_files(files); });
}

void MainWindow::add_shortcuts() {
    auto shortcut = [this](const QKeySequence& keys, std::function<void()> command) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, [this, command] { guarded(*dialogs_, command); });
    };
    for (int i = 0; i < tabs_->count(); ++i)
        shortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)),
                 [this, i] { tabs_->setCurrentIndex(i); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (full_screen_) toggle_live_full_screen();
    });
}

void MainWindow::toggle_live_full_screen() {
    full_screen_ = !full_screen_;
    // The live panel alone: no menu, header, tab bar or footer around it.
    menuBar()->setVisible(!full_screen_);
    header_->setVisible(!full_screen_);
    footer_->setVisible(!full_screen_);
    tabs_->tabBar()->setVisible(!full_screen_);
    if (full_screen_) {
        was_maximized_ = isMaximized();
        tabs_->setCurrentWidget(live_);
        showFullScreen();
    } else if (was_maximized_) {
        showMaximized();
    } else {
        showNormal();
    }
}

void MainWindow::remember_file(const QString& file) {
    if (!settings_ || file.isEmpty()) return;
    QStringList recent = settings_->value(settings_key::RECENT).toStringList();
    const QString absolute = QFileInfo(file).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > RECENT_FILES) recent.removeLast();
    settings_->setValue(settings_key::RECENT, recent);
    fill_recent_menu();
}

void MainWindow::fill_recent_menu() {
    recent_menu_->clear();
    const QStringList recent =
        settings_ ? settings_->value(settings_key::RECENT).toStringList() : QStringList();
    for (const QString& file : recent) {
        QAction* entry = recent_menu_->addAction(QFileInfo(file).fileName());
        entry->setToolTip(file);
        connect(entry, &QAction::triggered, this, [this, file] {
            guarded(*dialogs_, [&] {
                if (QFileInfo(file).isFile()) return open_files({file});
                // A file that is gone leaves the list.
                QStringList kept = settings_->value(settings_key::RECENT).toStringList();
                kept.removeAll(file);
                settings_->setValue(settings_key::RECENT, kept);
                QTimer::singleShot(0, this, [this] { fill_recent_menu(); });
                dialogs_->show_error("Archivo no encontrado", "El archivo ya no existe: " + file);
            });
        });
    }
    recent_menu_->setEnabled(!recent.isEmpty());
}

// Anything read back is checked before use: a foreign or damaged settings file changes nothing.
void MainWindow::restore_settings() {
    if (!settings_) return;
    QSettings& s = *settings_;
    if (s.status() != QSettings::NoError) return;
    const QByteArray geometry = s.value(settings_key::GEOMETRY).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    const QByteArray state = s.value(settings_key::STATE).toByteArray();
    if (!state.isEmpty()) restoreState(state);
    connection_->choose(s.value(settings_key::PROTOCOL).toString(),
                        s.value(settings_key::PORT).toString());
    session_->set_auto_reconnect(s.value(settings_key::AUTO_RECONNECT, true).toBool());
    const double rate = s.value(settings_key::POLL_RATE, DEFAULT_POLL_RATE_HZ).toDouble();
    if (std::find(std::begin(POLL_RATES), std::end(POLL_RATES), rate) != std::end(POLL_RATES))
        session_->set_poll_rate(rate);
    if (auto* entry = findChild<QAction*>("auto_reconnect_action"))
        entry->setChecked(session_->auto_reconnect());
    const QString view = s.value(settings_key::MAP_VIEW).toString();
    if (view == "2d") map_editor_->set_view(MapView::curves_2d);
    if (view == "table") map_editor_->set_view(MapView::table);
    const QString displacement = s.value(settings_key::DISPLACEMENT).toString();
    const QString ve = s.value(settings_key::VE).toString();
    if (!displacement.isEmpty() && !ve.isEmpty() && displacement.size() < 32 && ve.size() < 32)
        live_->set_power_entries(displacement, ve);
    const QString definition = s.value(settings_key::DEFINITION).toString();
    if (!definition.isEmpty() && QFileInfo(definition).isFile())
        load_definition_file(definition, true);
    // After the definition: a gauge may show one of its channels. Keys that are no channel now
    // are passed over.
    const QStringList gauges = s.value(settings_key::GAUGES).toStringList();
    for (int i = 0; i < std::min<int>(gauges.size(), LivePanel::GAUGE_COUNT); ++i)
        if (gauges[i].size() <= 64) live_->set_gauge_key(i, gauges[i].toStdString());
    live_->use_settings(settings_.get());
}

void MainWindow::save_settings() {
    if (!settings_) return;
    QSettings& s = *settings_;
    s.setValue(settings_key::GEOMETRY, saveGeometry());
    s.setValue(settings_key::STATE, saveState());
    s.setValue(settings_key::PROTOCOL, connection_->protocol());
    s.setValue(settings_key::PORT, connection_->port());
    s.setValue(settings_key::AUTO_RECONNECT, session_->auto_reconnect());
    const MapView view = map_editor_->view();
    s.setValue(settings_key::MAP_VIEW, view == MapView::curves_2d ? QString("2d")
                                       : view == MapView::table   ? QString("table")
                                                                  : QString("3d"));
    s.setValue(settings_key::DISPLACEMENT, live_->displacement_text());
    s.setValue(settings_key::VE, live_->ve_text());
    s.sync();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!map_editor_->confirm_discard()) return event->ignore();
    // The log being written gets its last rows before the window goes.
    guarded(*dialogs_, [this] { log_->stop_recording(); });
    if (full_screen_) toggle_live_full_screen();
    save_settings();
    QMainWindow::closeEvent(event);
}

namespace {

std::optional<ReportAxis> report_axis(const std::optional<MapAxis>& axis) {
    if (!axis) return std::nullopt;
    return ReportAxis{axis->name, axis->units, axis->values};
}

}  // namespace

void MainWindow::export_report() {
    if (session_->samples().size() == 0) {
        dialogs_->show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    dialogs_->propose_name(dated_file_name("qz_informe", ".pdf"));
    const auto chosen = dialogs_->save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!chosen) return;
    SessionReportInput input;
    input.program = APP_NAME + " " + VERSION;
    input.exported_at = QString::fromStdString(local_minute_text(std::time(nullptr)));
    input.profile = connection_->protocol();
    input.port = connection_->port();
    input.signature = definition_ ? QString::fromStdString(definition_->signature()) : QString();
    // The buffer as it is when the dialog closes, copied under one hold of its lock.
    input.samples = session_->samples().all();
    input.map_a = &map_a_;
    input.row_axis = report_axis(map_a_.row_axis);
    input.col_axis = report_axis(map_a_.col_axis);
    input.map_b = &map_b_;
    if (output_channels_)
        for (const OutputChannel& channel : output_channels_->channels())
            input.extra_channels.push_back(
                {QString::fromStdString(channel.name), QString::fromStdString(channel.units)});
    try {
        write_session_report(to_fs_path(*chosen), input);
    } catch (const FileError& e) {
        dialogs_->show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    lines_->set_status_text("INFORME EXPORTADO · " + QFileInfo(*chosen).fileName());
}

void MainWindow::add_log_commands(QMenu* file) {
    file->addSeparator();
    QAction* open = file->addAction("Abrir registro…", this,
                                    [this] { guarded(*dialogs_, [this] { open_log(); }); });
    open->setObjectName("open_log_action");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QAction* record = file->addAction("Iniciar registro", this, [this] {
        guarded(*dialogs_, [this] { log_->toggle_recording(); });
    });
    record->setObjectName("record_action");
    record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
}

void MainWindow::wire_logs() {
    log_->use_settings(settings_.get());
    tabs_->setTabsClosable(true);
    // Only the review tabs close.
    for (int i = 0; i < tabs_->count(); ++i)
        tabs_->tabBar()->setTabButton(i, QTabBar::RightSide, nullptr);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, &MainWindow::close_tab);
    connect(log_, &LogTab::open_log_requested, this,
            [this] { guarded(*dialogs_, [this] { open_log(); }); });
    connect(log_, &LogTab::recording_changed, this, [this](bool logging) {
        if (auto* record = findChild<QAction*>("record_action"))
            record->setText(logging ? "Detener registro" : "Iniciar registro");
    });
    connect(session_, &TelemetrySession::replay_started, this, [this](const QString& name) {
        log_->clear_log();
        const LogReplay* replay = session_->replay();
        std::vector<std::string> units;
        for (const std::string& extra : replay->extra_names()) {
            const auto column = replay->log().find_column(extra);
            units.push_back(column ? replay->log().columns[*column].unit : std::string());
        }
        show_extra_channels(replay->extra_names(), units);
        lines_->set_status(QString::fromStdString(replay_status_text(name.toStdString())),
                           COLORS.amber);
        lines_->set_quick("Reproduciendo " + name +
                          ".\n\nLos valores del panel vienen del registro, no de una ECU."
                          "\n\nConectar a un puerto detiene la reproducción.");
    });
    connect(session_, &TelemetrySession::replay_finished, this, [this](const QString& name) {
        lines_->set_status("REPRODUCCIÓN TERMINADA · " + name, COLORS.muted);
    });
    connect(session_, &TelemetrySession::replay_resumed, this, [this](const QString& name) {
        lines_->set_status(QString::fromStdString(replay_status_text(name.toStdString())),
                           COLORS.amber);
    });
    connect(session_, &TelemetrySession::replay_stopped, this, [this] {
        show_definition_channels();
        if (!session_->connected())
            lines_->set_status("REPRODUCCIÓN DETENIDA · modo seguro", COLORS.muted);
    });
}

void MainWindow::show_extra_channels(const std::vector<std::string>& names,
                                     const std::vector<std::string>& units,
                                     std::vector<GaugeConfiguration> gauges) {
    channels_->set_channels(names, units);
    log_->set_extra_names(names);
    live_->set_definition_channels({names, units, std::move(gauges)});
}

void MainWindow::show_definition_channels() {
    std::vector<std::string> names, units;
    if (output_channels_) {
        for (const OutputChannel& channel : output_channels_->channels()) {
            names.push_back(channel.name);
            units.push_back(channel.units);
        }
    }
    show_extra_channels(names, units, definition_gauges_);
    std::vector<int> decimals;
    for (std::size_t i = 0; i < names.size(); ++i)
        decimals.push_back(output_channels_->decimals(i));
    channels_->set_decimals(std::move(decimals));
}

void MainWindow::open_log() {
    const std::optional<QString> chosen =
        dialogs_->open_file({{"Registros", "*.csv *.msl *.log *.txt *.tsv"}, {"Todos", "*.*"}});
    if (chosen) open_log_file(*chosen);
}

void MainWindow::open_log_file(const QString& file) {
    auto* loader = new LogLoader(file, this);
    auto* progress = new QProgressDialog("Leyendo " + QFileInfo(file).fileName() + "…", "Cancelar",
                                         0, 1000, this);
    progress->setObjectName("log_progress");
    progress->setWindowTitle("Abrir registro");
    progress->setMinimumDuration(400);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(loader, &LogLoader::progress, progress, &QProgressDialog::setValue);
    connect(progress, &QProgressDialog::canceled, loader, &LogLoader::cancel);
    auto done = [loader, progress] {
        progress->deleteLater();
        loader->deleteLater();
    };
    connect(loader, &LogLoader::loaded, this,
            [this, done](std::shared_ptr<const LogData> log, const QString& name) {
                done();
                show_log_review(std::move(log), name);
                remember_file(name);
            });
    connect(loader, &LogLoader::failed, this,
            [this, done](const QString& name, const QString& message) {
                done();
                dialogs_->show_error("Registro no válido",
                                     QFileInfo(name).fileName() + ": " + message);
            });
    connect(loader, &LogLoader::cancelled, this, done);
    loader->start();
}

void MainWindow::show_log_review(std::shared_ptr<const LogData> log, const QString& file) {
    auto* page = new LogReviewTab(std::move(log), file, *session_, *dialogs_);
    const int index = tabs_->addTab(page, QFileInfo(file).fileName());
    tabs_->setTabToolTip(index, file);
    tabs_->setCurrentIndex(index);
}

void MainWindow::close_tab(int index) {
    auto* page = qobject_cast<LogReviewTab*>(tabs_->widget(index));
    if (!page) return;
    if (page->replaying_here()) session_->stop_replay();
    tabs_->removeTab(index);
    page->deleteLater();
}

}  // namespace qz
