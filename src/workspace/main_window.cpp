/*
 * Assembles the main window from its tabs, header, footer and menus, and carries signals between
 * parts that do not call each other. Samples travel as snapshots on the telemetry session's tick
 * to the live panel, log, map editor, dashboards and channel list; a change of definition,
 * protocol or replay ends in show_channels(), which renames the channels across the views. Files
 * from the recent list and from drops share open_files(). The constructor's build order matters,
 * as later steps use widgets made by earlier ones. Settings are read once everything is wired and
 * written back on close.
 */
#include "workspace/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "definitions/front_page.h"
#include "reports/qt/session_report.h"
#include "text/errors.h"
#include "widgets/channel_list_view.h"
#include "widgets/palette.h"
#include "widgets/screen_geometry.h"
#include "workspace/command_guard.h"
#include "workspace/compare_tab.h"
#include "workspace/connection_bar.h"
#include "workspace/dashboards_tab.h"
#include "workspace/definition_state.h"
#include "workspace/diagnosis_tab.h"
#include "workspace/file_kind.h"
#include "workspace/live_panel.h"
#include "workspace/log_reviews.h"
#include "workspace/log_tab.h"
#include "workspace/manual_tab.h"
#include "workspace/map_editor_tab.h"
#include "workspace/obd_link_parts.h"
#include "workspace/program_info.h"
#include "workspace/qt_path.h"
#include "workspace/replay_session.h"
#include "workspace/status_lines.h"
#include "workspace/style_helpers.h"
#include "workspace/telemetry_session.h"
#include "workspace/theme.h"
#include "workspace/tune_tab.h"
#include "workspace/tune_workbench.h"
#include "workspace/ve_analysis_launcher.h"
#include "workspace/window_frame.h"
#include "workspace/window_settings.h"

namespace qz {

namespace {

// Some platforms bind no key to a standard command: the key desktop programs use then.
QList<QKeySequence> standard_keys(QKeySequence::StandardKey command, const QKeySequence& fallback) {
    // keyBindings() gives an empty list when the platform has no key for the command, and that is
    // the one case where the fallback is used; a platform with keys of its own keeps exactly
    // those.
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty()) keys = {fallback};
    return keys;
}

}  // namespace

// Both arguments may be null: without dialogs the window makes its own QtDialogs, and without
// settings nothing is restored or saved. map_b_ is cloned from map_a_, so map_a_ has to be
// initialised first, which the order of their declarations in the class decides and not the order
// written here.
MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<QSettings> settings)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)),
      settings_(std::move(settings)),
      map_a_("Base Map"),
      map_b_(map_a_.clone("Comparison Map")) {
    // Remembered folders belong to the QtDialogs implementation, so another Dialogs passed in by
    // the caller skips this step.
    if (auto* real = dynamic_cast<QtDialogs*>(dialogs_.get()))
        real->remember_folders_in(settings_.get());
    hide();
    splash_ = show_splash();
    // The window stays hidden behind the splash for SPLASH_MS while the rest of the constructor
    // runs. With this as the timer's context, Qt drops the call if the window is destroyed first,
    // so show() cannot reach a dead object.
    QTimer::singleShot(SPLASH_MS, this, [this] {
        delete splash_.data();
        show();
    });
    setWindowTitle(APP_NAME + "  |  v" + VERSION);
    runtime_ = detect_runtime();
    // A default size for a first run. restore_settings() comes later, so a stored geometry
    // replaces it.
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
    definition_ = new DefinitionState(this);
    // Replays work on the same sample buffer as the live session. The callback lets the replay
    // side ask whether a link is connected, reconnecting or being opened, since both would
    // otherwise fill one buffer.
    replays_ = new ReplaySession(
        session_->samples(),
        [this] { return session_->connected() || session_->reconnecting() || session_->opening(); },
        this);
    // The other half of that exclusion: a link that starts opening ends the replay.
    connect(session_, &TelemetrySession::link_opening, replays_, &ReplaySession::stop);

    apply_theme(*this);
    // build_menu() creates the dashboards and tune tabs that build_body() puts into pages,
    // build_header() creates the central layout and the connection bar, and wire_parts()
    // dereferences all of them. add_shortcuts() counts the tabs, so it follows as well.
    build_menu();
    build_header();
    build_body();
    wire_parts();
    add_shortcuts();
    setAcceptDrops(true);
    connection_->refresh_ports_soon();
    restore_settings();
    // Started last, when the receivers of its ticks are connected and the settings have been read.
    session_->start();
}

MainWindow::~MainWindow() {
    // Still set when the window goes before the splash timer has fired; after that the pointer is
    // null and the delete does nothing.
    delete splash_.data();
    // Dialogs still open (the VE analysis) go first: the window's children are deleted in the
    // order they were made, and the style they draw with, made early, would be gone by then.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow()) delete child;
}

const std::optional<EcuDefinition>& MainWindow::definition() const {
    return definition_->definition();
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu("Archivo");
    file->setTearOffEnabled(false);
    // Adds an entry whose command runs through guarded() with the window's dialogs, and returns
    // the action so that the caller can chain a shortcut. The commands capture this and look up
    // members such as map_editor_ and log_ when triggered, which is why they may be written here
    // before those tabs exist.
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
    // Stays off until the map editor's tune_available signal, connected in wire_parts(), switches
    // it.
    save_tune_action_->setEnabled(false);
    recent_menu_ = file->addMenu("Recientes");
    recent_ = new RecentFiles(*recent_menu_, settings_.get(), *dialogs_, this);
    connect(recent_, &RecentFiles::open_requested, this,
            [this](const QString& chosen) { open_files({chosen}); });
    file->addSeparator();
    // Made here rather than in build_body() because the tab adds its own entries at this place in
    // the menu; the same goes for the tune tab below. Both have no parent until addTab() hands
    // them to the tab widget.
    dashboards_ = new DashboardsTab(*dialogs_, *lines_);
    dashboards_->setObjectName("dashboards_tab");
    dashboards_->add_file_actions(*file);
    file->addSeparator();
    tune_ = new TuneTab;
    tune_->setObjectName("tune_tab");
    tune_commands_ = new TuneWorkbench(*tune_, *definition_, *lines_, *dialogs_, *this);
    tune_commands_->add_file_actions(*file);
    file->addSeparator();
    add(file, "Analizar VE…", [this] { analyze_ve(); });
    file->addSeparator();
    add(file, "Exportar log CSV…", [this] { log_->export_csv(); });
    add(file, "Exportar resumen PDF…", [this] { log_->export_pdf(); });
    add(file, "Exportar informe…", [this] { export_report(); });
    file->addSeparator();
    QAction* open_log_action = add(file, "Abrir registro…", [this] { open_log(); });
    open_log_action->setObjectName("open_log_action");
    open_log_action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QAction* record = add(file, "Iniciar registro", [this] { log_->toggle_recording(); });
    record->setObjectName("record_action");
    record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    file->addSeparator();
    // Goes through close() so that closeEvent() can still ask about unsaved changes and refuse.
    file->addAction("Salir", this, [this] { close(); })
        ->setShortcuts(standard_keys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // Filled once the map tab exists.
    edit_menu_ = menuBar()->addMenu("Editar");
    // Filled once the connection bar exists.
    link_menu_ = menuBar()->addMenu("Conexión");
    QMenu* help = menuBar()->addMenu("Manual y funciones");
    add(help, "Manual y funciones", [this] { show_manual(); });
    QAction* full = add(help, "Pantalla completa", [this] { toggle_full_screen(); });
    // The platform's own key first when it has one; F11 everywhere.
    QList<QKeySequence> full_keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
    if (!full_keys.contains(QKeySequence(Qt::Key_F11))) full_keys << QKeySequence(Qt::Key_F11);
    full->setShortcuts(full_keys);
    dashboards_->add_option_actions(*help);
    QAction* about = menuBar()->addAction("Ayuda");
    connect(about, &QAction::triggered, this,
            [this] { guarded(*dialogs_, [this] { show_about(); }); });
}

void MainWindow::build_header() {
    // Header, body and footer stack in the central widget.
    auto* central = new QWidget;
    central->setObjectName("central");
    // The selector names the central widget, so the background is not inherited as a rule by the
    // widgets inside it.
    central->setStyleSheet(QString("QWidget#central { background: %1; }").arg(COLORS.bg.qname()));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    connection_ = new ConnectionBar(*session_, *lines_, *dialogs_);
    header_ = make_window_header(*lines_, connection_);
    column->addWidget(header_);
}

// Needs build_header() to have run: it takes the column layout from the central widget with an
// unchecked cast, and places the tabs and then the footer under the header.
void MainWindow::build_body() {
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    auto* body = new QWidget;
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(18, 0, 18, 10);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    tabs_->setDocumentMode(true);
    body_layout->addWidget(tabs_);
    // The stretch of 1 gives the spare height to the body; header and footer are added without
    // one.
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
    diagnosis_ = new DiagnosisTab;
    // The order here is the order on screen and also fixes the number keys given out in
    // add_shortcuts(): PANEL EN VIVO is index 0 and gets Ctrl+1, TUNE is index 6 and gets Ctrl+7.
    const std::pair<QWidget*, const char*> pages[] = {
        {live_, "PANEL EN VIVO"},
        {map_editor_, "EDITOR DE MAPAS"},
        {log_, "REGISTRO Y ANÁLISIS"},
        {compare_, "COMPARAR MAPAS"},
        {manual_, "MANUAL Y FUNCIONES"},
        {channels_, "CANALES"},
        {tune_, "TUNE"},
        {dashboards_, "DASHBOARDS"},
        {diagnosis_, "DIAGNÓSTICO"},
    };
    for (const auto& [page, title] : pages) {
        // The window's sheet paints the page (see apply_theme): a sheet of its own would polish
        // the whole page again.
        page->setAttribute(Qt::WA_StyledBackground, true);
        tabs_->addTab(page, title);
    }
    tabs_->setCurrentIndex(0);

    footer_ = make_window_footer(*lines_);
    column->addWidget(footer_);
}

void MainWindow::wire_parts() {
    connection_->add_menu_actions(*link_menu_);
    // The Tabla view's own commands: one undo history and one selection, whichever way reached.
    for (QAction* action : map_editor_->edit_actions()) {
        // A null entry in the editor's list stands for a separator.
        if (action)
            edit_menu_->addAction(action);
        else
            edit_menu_->addSeparator();
    }
    connect(lines_, &StatusLines::quick_changed, live_, &LivePanel::show_quick);
    // The quick text was set when the status lines were constructed, before this connection
    // existed, so the current value is handed over once by hand.
    live_->show_quick(lines_->quick());
    connect(session_, &TelemetrySession::ticked, live_, &LivePanel::show_snapshot);
    live_->follow(*session_, *replays_);
    connect(session_, &TelemetrySession::ticked, log_, &LogTab::show_snapshot);
    connect(session_, &TelemetrySession::ticked, map_editor_, &MapEditorTab::show_operating_point);
    connect(session_, &TelemetrySession::ticked, dashboards_, &DashboardsTab::show_snapshot);
    connect(map_editor_, &MapEditorTab::modified_changed, this, [this](bool modified) {
        setWindowTitle(APP_NAME + "  |  v" + VERSION + (modified ? " *" : ""));
    });
    connect(session_, &TelemetrySession::ticked, channels_,
            [this](const SampleBuffer::Snapshot& snapshot) {
                const Sample* newest = snapshot.newest();
                // newest() is null when the snapshot holds no sample; the list then keeps what it
                // shows.
                if (newest) channels_->show_sample(*newest);
            });
    // A definition channel, double-clicked in CANALES, in place of a curve of the live graph.
    connect(channels_, &ChannelListView::channel_chosen, this, [this](int index) {
        // The list reports a row index, which is turned into a channel name here. With OBD chosen
        // the rows show titles while the graph needs keys; the two lists run in parallel, so the
        // same index serves both. An index outside the names is ignored.
        const std::vector<std::string> names =
            obd_chosen() ? ObdLinkParts::channels().keys : definition_->channel_names();
        if (index < 0 || std::size_t(index) >= names.size()) return;
        guarded(*dialogs_, [&] {
            live_->choose_graph_curve_for(names[std::size_t(index)], *dialogs_, *lines_);
        });
    });
    connect(live_, &LivePanel::gauge_keys_changed, this, [this] {
        if (settings_) live_->save(*settings_);
    });
    connect(connection_, &ConnectionBar::settings_changed, this, [this] {
        if (settings_) connection_->save(*settings_);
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
        recent_->remember(file);
    });
    connect(map_editor_, &MapEditorTab::tune_available, save_tune_action_, &QAction::setEnabled);
    connect(map_editor_, &MapEditorTab::analysis_requested, this,
            [this] { guarded(*dialogs_, [this] { analyze_ve(); }); });
    // An opened tune is also handed to the definition state, and its tab is brought to the front.
    connect(tune_commands_, &TuneWorkbench::tune_opened, this, [this] {
        tabs_->setCurrentWidget(tune_);
        definition_->use_tune(tune_->tune());
    });
    // The session gets the new channels even during a replay, but the views keep the replay's
    // names until replay_stopped puts the definition's back.
    connect(definition_, &DefinitionState::channels_changed, this, [this] {
        session_->set_definition(definition_->output_channels(), definition_->unusable_reason());
        if (!replays_->replaying()) show_definition_channels();
    });
    connect(compare_, &CompareTab::map_b_duplicated, this,
            [this] { tabs_->setCurrentWidget(compare_); });
    connect(definition_, &DefinitionState::changed, this, &MainWindow::definition_changed);
    obd_ = new ObdLinkParts(*session_, *diagnosis_, *live_, *log_, *lines_, this);
    connect(connection_, &ConnectionBar::protocol_chosen, this, [this] {
        if (!replays_->replaying()) show_definition_channels();
    });

    log_->use_settings(settings_.get());
    log_reviews_ = new LogReviews(*tabs_, *session_, *replays_, *log_, *lines_, *dialogs_, *this);
    connect(log_, &LogTab::open_log_requested, this,
            [this] { guarded(*dialogs_, [this] { open_log(); }); });
    connect(log_, &LogTab::recording_changed, this, [this](bool logging) {
        if (auto* record = findChild<QAction*>("record_action"))
            record->setText(logging ? "Detener registro" : "Iniciar registro");
    });
    connect(log_reviews_, &LogReviews::log_opened, recent_, &RecentFiles::remember);
    // A replayed log brings names and units of its own, without gauges or decimals, so those two
    // are left at their defaults.
    connect(log_reviews_, &LogReviews::replay_channels, this,
            [this](const std::vector<std::string>& names, const std::vector<std::string>& units) {
                show_channels(names, units);
            });
    connect(log_reviews_, &LogReviews::replay_stopped, this,
            [this] { show_definition_channels(); });
    analysis_ =
        new VeAnalysisLauncher(*map_editor_, map_a_, map_b_, *session_, *lines_, *dialogs_, *this);
}

// Passes a new definition on to the session, the table editors, the channel views, the dashboards,
// the recent list and the settings. With no definition present the table editors get an empty
// signature. During a replay the channel names on screen are left alone, as in the
// channels_changed handler.
void MainWindow::definition_changed() {
    session_->set_definition(definition_->output_channels(), definition_->unusable_reason());
    map_editor_->set_table_editors(
        definition_->table_editors(),
        definition_->definition() ? definition_->definition()->signature() : std::string());
    if (!replays_->replaying()) show_definition_channels();
    // After the channels: the front page's gauges name them.
    dashboards_->set_front_page(load_front_page(to_fs_path(definition_->file())));
    recent_->remember(definition_->file());
    if (settings_) definition_->save(*settings_);
    definition_->describe(*lines_);
}

// Gives one set of channels to the list, the log, the dashboards and the live panel. Position i
// means the same channel in names, units and decimals, so callers must keep them aligned. The live
// panel comes last because gauges and decimals are moved into it; a use added after that would
// find them emptied.
void MainWindow::show_channels(const std::vector<std::string>& names,
                               const std::vector<std::string>& units,
                               std::vector<GaugeConfiguration> gauges, std::vector<int> decimals) {
    channels_->set_channels(names, units);
    channels_->set_decimals(decimals);
    log_->set_extra_names(names);
    dashboards_->set_definition_channels({names, units, gauges, decimals});
    live_->set_definition_channels({names, units, std::move(gauges), std::move(decimals)});
}

// Picks the channels that go with the chosen protocol: the fixed OBD set, or those of the loaded
// definition. Callers check for a running replay first, because this overwrites the replay's
// names.
void MainWindow::show_definition_channels() {
    if (obd_chosen()) {
        const ObdLinkParts::Channels& obd = ObdLinkParts::channels();
        show_channels(obd.keys, obd.units, {}, obd.decimals);
        // show_channels() has just put the keys in the list; here the list alone is given the
        // readable titles, while log, dashboards and live panel go on using keys. The decimals are
        // set again after the channels they belong to.
        channels_->set_channels(obd.titles, obd.units);
        channels_->set_decimals(obd.decimals);
        return;
    }
    // Each channel at its resolution: its gauge's digits, else its scale's decimals.
    std::vector<int> decimals;
    // Without output channels the pointer is null and the decimals stay empty.
    if (const auto& channels = definition_->output_channels())
        decimals = channel_display_decimals(*channels, definition_->gauges());
    show_channels(definition_->channel_names(), definition_->channel_units(), definition_->gauges(),
                  std::move(decimals));
}

bool MainWindow::obd_chosen() const {
    // The profile name is converted with its explicit length, so it needs no terminating zero, and
    // as UTF-8, so accented letters compare correctly.
    return connection_->protocol() == QString::fromUtf8(OBD_PROFILE.data(), OBD_PROFILE.size());
}

void MainWindow::load_definition() {
    // An empty result means the dialog was cancelled, and the current definition stays in use.
    const std::optional<QString> chosen =
        dialogs_->open_file({{"Definición TunerStudio", "*.ini"}, {"Todos", "*.*"}});
    if (chosen) load_definition_file(*chosen);
}

// Returns whether the file was loaded. With quietly set, a failure is reported through the return
// value alone. Exceptions other than Error pass through to the caller.
bool MainWindow::load_definition_file(const QString& file, bool quietly) {
    try {
        definition_->load(file);
    } catch (const Error& e) {  // unreadable, or not a definition
        if (!quietly) dialogs_->show_error("Definición no válida", QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void MainWindow::analyze_ve() {
    // The logs open in the review tabs at this moment are offered to the analysis.
    analysis_->open(log_reviews_->open_logs());
}

void MainWindow::open_log() {
    log_reviews_->open_log();
}

void MainWindow::open_log_file(const QString& file) {
    log_reviews_->open_log_file(file);
}

void MainWindow::show_about() {
    dialogs_->show_info(APP_NAME, APP_NAME + " v" + VERSION +
                                      "\n\nTaller profesional de diagnóstico y calibración.\n"
                                      "Offline-first · código libre · VRT9");
}

void MainWindow::show_manual() {
    tabs_->setCurrentWidget(manual_);
}

// Opens the files in the order given, each by its kind. One that is not recognised, or a
// definition that fails to load, shows its message and the loop goes on to the next; an exception
// that escapes an opener ends the loop, leaving the remaining files unopened. Callers provide the
// guard.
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
            case FileKind::dashboard:
                // The tab is brought forward on success alone; after a failed open the user stays
                // where they were.
                if (dashboards_->open_path(file)) tabs_->setCurrentWidget(dashboards_);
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
    // One local file is enough to accept the drag. The rest are sorted out on the drop: two files
    // and a web link are accepted here, and dropEvent() then opens the two files.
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
    // Runs once, over the tabs present now: the nine pages give Key_1 + 0 to Key_1 + 8, that is
    // Ctrl+1 to Ctrl+9. A tenth would not get Ctrl+0, since the code after Key_9 is the colon.
    for (int i = 0; i < tabs_->count(); ++i)
        shortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)),
                 [this, i] { tabs_->setCurrentIndex(i); });
    // The tune's own history, only while its tab shows: elsewhere the map table keeps the keys.
    Dialogs& dialogs = *dialogs_;
    auto tune_key = [this, &dialogs](const QKeySequence& keys, void (TuneTab::*command)()) {
        // The tab as parent is what limits the key: Qt does not fire a shortcut whose parent
        // widget is hidden, and a tab page is hidden while another is current. Parented to the
        // window, it would compete with the map table's undo.
        auto* s = new QShortcut(keys, tune_);
        s->setContext(Qt::WindowShortcut);
        TuneTab* tab = tune_;
        // The inner lambda outlives this function, so it holds a pointer by value instead of a
        // reference to a local.
        Dialogs* boxes = &dialogs;
        connect(s, &QShortcut::activated, tab,
                [tab, boxes, command] { guarded(*boxes, [tab, command] { (tab->*command)(); }); });
    };
    QList<QKeySequence> redo_keys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Ctrl+Y is added unless the platform already binds it. Registered twice, the key would be
    // ambiguous to Qt and neither shortcut would emit activated.
    if (!redo_keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redo_keys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    for (const QKeySequence& keys : standard_keys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z))
        tune_key(keys, &TuneTab::undo);
    for (const QKeySequence& keys : redo_keys) tune_key(keys, &TuneTab::redo);
    // Escape leaves the live panel's full screen and does nothing otherwise; without the test it
    // would also enter it.
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (full_screen_) toggle_live_full_screen();
    });
}

void MainWindow::toggle_full_screen() {
    // The flag is tested first so that the command leaves the live full screen whenever that is
    // on. The dashboards' own full screen is used when their tab is current and the live one is
    // off.
    if (!full_screen_ && tabs_->currentWidget() == dashboards_)
        dashboards_->toggle_full_screen();
    else
        toggle_live_full_screen();
}

void MainWindow::toggle_live_full_screen() {
    full_screen_ = !full_screen_;
    // The live panel alone: no menu, header, tab bar or footer around it.
    menuBar()->setVisible(!full_screen_);
    header_->setVisible(!full_screen_);
    footer_->setVisible(!full_screen_);
    tabs_->tabBar()->setVisible(!full_screen_);
    if (full_screen_) {
        // Read before showFullScreen(), which clears the maximized state. A window that was
        // maximized comes back maximized, another one at its normal size. The tab is not put back:
        // the live panel stays current afterwards.
        was_maximized_ = isMaximized();
        tabs_->setCurrentWidget(live_);
        showFullScreen();
    } else if (was_maximized_) {
        showMaximized();
    } else {
        showNormal();
    }
}

// Anything read back is checked before use: a foreign or damaged settings file changes nothing.
void MainWindow::restore_settings() {
    if (!settings_) return;
    const QSettings& s = *settings_;
    if (s.status() != QSettings::NoError) return;
    const QByteArray geometry = s.value(settings_key::GEOMETRY).toByteArray();
    // A key that is absent reads as an empty array, and the window then keeps its default size.
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    const QByteArray state = s.value(settings_key::STATE).toByteArray();
    if (!state.isEmpty()) restoreState(state);
    // The connection bar comes before the definition because showing channels asks it for the
    // protocol, which decides between the OBD set and the definition's.
    connection_->restore(s);
    map_editor_->restore(s);
    definition_->restore(s);
    // After the definition: a gauge may show one of its channels.
    live_->restore(s);
    live_->use_settings(settings_.get());
    dashboards_->restore(*settings_);
}

// Writes the window and its parts when closing. The definition is not among them, as
// definition_changed() stores it at once; gauge and connection settings are also saved whenever
// they change.
void MainWindow::save_settings() {
    if (!settings_) return;
    QSettings& s = *settings_;
    s.setValue(settings_key::GEOMETRY, saveGeometry());
    s.setValue(settings_key::STATE, saveState());
    connection_->save(s);
    map_editor_->save(s);
    live_->save(s);
    dashboards_->save(s);
    // Forces the values out to storage now rather than at a later point of Qt's choosing.
    s.sync();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Comes before anything is stopped or saved, so a refused close leaves the recording and the
    // full screen as they were.
    if (!map_editor_->confirm_discard()) return event->ignore();
    // The log being written gets its last rows before the window goes.
    guarded(*dialogs_, [this] { log_->stop_recording(); });
    // Full screen is left before saving; otherwise its geometry would be stored and the next start
    // would restore it.
    if (full_screen_) toggle_live_full_screen();
    save_settings();
    QMainWindow::closeEvent(event);
}

void MainWindow::export_report() {
    // Asked before the file dialog, so the user does not pick a name for a report without samples.
    if (session_->samples().size() == 0) {
        dialogs_->show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    dialogs_->propose_name(dated_file_name("qz_informe", ".pdf"));
    const auto chosen = dialogs_->save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!chosen) return;
    // The buffer as it is when the dialog closes, copied under one hold of its lock.
    SampleBuffer::Session held = session_->samples().session();
    SessionReportInput input =
        session_report_input(APP_NAME + " " + VERSION, std::move(held.samples), map_a_, map_b_,
                             definition_->output_channels().get());
    // The samples were moved out of held above; source is a separate member and still intact. The
    // fields set from here on describe where the samples came from, and the signature is empty
    // when no definition is loaded.
    input.source = std::move(held.source);
    input.profile = connection_->protocol();
    input.port = connection_->port();
    input.signature = definition() ? QString::fromStdString(definition()->signature()) : QString();
    try {
        write_session_report(to_fs_path(*chosen), input);
    } catch (const FileError& e) {
        dialogs_->show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        // Returns before the status line, so that INFORME EXPORTADO appears only after the report
        // was written without a FileError.
        return;
    }
    lines_->set_status_text("INFORME EXPORTADO · " + QFileInfo(*chosen).fileName());
}

}  // namespace qz
