/*
 * Builds the main window and connects its parts, which do the actual work. The constructor goes
 * through fixed stages: shared services, menus, body, signal wiring, shortcuts and saved settings,
 * each relying on objects made by the earlier ones. From then on signals carry the data: session
 * ticks reach the map editor, the tune and the dashboards, and a changed definition reaches the
 * link, the channel router and the tabs that depend on it. Several public methods just forward to
 * one part. Closing the window asks about unsaved edits, ends the log recording and saves the
 * settings, in that order.
 */
#include "workspace/app/main_window.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "definitions/front_page.h"
#include "text/qt/qt_path.h"
#include "widgets/channel_list_view.h"
#include "widgets/palette.h"
#include "widgets/screen_geometry.h"
#include "workspace/app/channel_router.h"
#include "workspace/app/file_opening.h"
#include "workspace/app/manual_tab.h"
#include "workspace/app/obd_link_parts.h"
#include "workspace/app/program_info.h"
#include "workspace/app/session_report_export.h"
#include "workspace/app/theme.h"
#include "workspace/app/ve_analysis_launcher.h"
#include "workspace/app/window_frame.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/key_bindings.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/style_helpers.h"
#include "workspace/common/window_settings.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/diagnosis/diagnosis_tab.h"
#include "workspace/live/live_full_screen.h"
#include "workspace/live/live_panel.h"
#include "workspace/logs/log_reviews.h"
#include "workspace/logs/log_tab.h"
#include "workspace/maps/map_editor_tab.h"
#include "workspace/session/connection_bar.h"
#include "workspace/session/definition_state.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"
#include "workspace/tune/compare_tab.h"
#include "workspace/tune/ecu_tune_reading.h"
#include "workspace/tune/tune_tab.h"
#include "workspace/tune/tune_workbench.h"

namespace qz {

// Null `dialogs` means real Qt dialogs with this window as parent; a caller may pass its own
// implementation instead. `settings` may be null as well, and then nothing is restored or saved,
// so code that dereferences settings_ has to test it first. map_b_ starts as a clone of map_a_,
// which therefore has to be declared before it in the class, since members are initialised in
// declaration order.
MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<QSettings> settings)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)),
      settings_(std::move(settings)),
      map_a_("Base Map"),
      map_b_(map_a_.clone("Comparison Map")) {
    // Remembering folders belongs to QtDialogs and not to the Dialogs interface, hence the cast;
    // another implementation is simply left alone.
    if (auto* real = dynamic_cast<QtDialogs*>(dialogs_.get()))
        real->remember_folders_in(settings_.get());
    hide();
    splash_ = show_splash_before(*this);
    setWindowTitle(APP_NAME + "  |  v" + VERSION);
    runtime_ = detect_runtime();
    const WindowSize size = desktop_window_size(*this);
    resize(size.width, size.height);
    setMinimumSize(1100, 720);
    // Qt converts point sizes at the screen's logical pixels per inch; nothing else to scale.

    const QString platform = QString::fromStdString(runtime_.label());
    // The status lines, session, definition and replays come before the menus and the body,
    // because the constructors called there take references to them.
    lines_ = new StatusLines("DESCONECTADO · " + platform,
                             "Pasa el ratón sobre un dato para ver qué significa",
                             platform + "   |   Puerto: sin ECU   |   esperando hardware real",
                             LivePanel::first_quick_text(), this);
    session_ = new TelemetrySession(this);
    definition_ = new DefinitionState(this);
    // The replay session works on the live session's own sample buffer. The callback tells it when
    // the link claims that buffer: an open link, one being opened and one trying to reconnect all
    // count.
    replays_ = new ReplaySession(
        session_->samples(),
        [this] { return session_->connected() || session_->reconnecting() || session_->opening(); },
        this);
    // The other half of the rule: a link that starts to open stops a running replay, so the two do
    // not fill the same buffer together.
    connect(session_, &TelemetrySession::link_opening, replays_, &ReplaySession::stop);

    // The order matters. build_menu() creates the log, tune and dashboards tabs that build_body()
    // adds to the tab widget; wire_parts() connects what both have made; add_shortcuts() counts
    // the finished tabs. Settings are restored after the wiring, so that signals sent meanwhile
    // find their receivers, and the session starts last, once its ticks have somewhere to go.
    apply_theme(*this);
    build_menu();
    build_body();
    wire_parts();
    add_shortcuts();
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

const std::optional<EcuDefinition>& MainWindow::definition() const {
    return definition_->definition();
}

void MainWindow::build_menu() {
    QMenu* file = menuBar()->addMenu("Archivo");
    file->setTearOffEnabled(false);
    // Each action keeps its own copy of the command, so it outlives this local lambda. Commands
    // capture `this` and read the members when triggered, which is why they can name parts that do
    // not exist yet, such as map_editor_ in the next line.
    auto add = [this](QMenu* menu, const QString& text, std::function<void()> command) {
        return menu->addAction(text, this, [this, command] { guarded(*dialogs_, command); });
    };
    add(file, "Abrir mapa…", [this] { map_editor_->open_map(); })->setShortcut(QKeySequence::Open);
    add(file, "Cargar definición ECU (.ini)…", [this] { load_definition(); });
    add(file, "Guardar mapa…", [this] {
        map_editor_->save_map();
    })->setShortcut(QKeySequence::Save);
    // Kept in a member because the map editor's tune_available signal switches it on and off
    // later; it starts disabled, as no tune is open yet.
    save_tune_action_ = add(file, "Guardar tune como…", [this] { map_editor_->save_tune_copy(); });
    save_tune_action_->setShortcuts(
        standard_keys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    save_tune_action_->setEnabled(false);
    recent_menu_ = file->addMenu("Recientes");
    recent_ = new RecentFiles(*recent_menu_, settings_.get(), *dialogs_, this);
    connect(recent_, &RecentFiles::open_requested, this,
            [this](const QString& chosen) { open_files({chosen}); });
    file->addSeparator();
    // This tab, the tune and the log are created here and not in build_body() because each adds
    // its own actions to this menu, and the order of the calls is the order of the entries. They
    // have no parent until addTab() takes them.
    dashboards_ = new DashboardsTab(*dialogs_, *lines_);
    dashboards_->add_file_actions(*file);
    file->addSeparator();
    tune_ = new TuneTab;
    // TuneWorkbench needs the tune tab, and EcuTuneReading below needs the workbench, so these
    // three are created in this order.
    tune_commands_ = new TuneWorkbench(*tune_, *definition_, *lines_, *dialogs_, *this);
    tune_commands_->add_file_actions(*file);
    ecu_tune_ = new EcuTuneReading(*session_, *definition_, *tune_commands_, *tune_, *lines_,
                                   *dialogs_, *this);
    ecu_tune_->add_file_actions(*file);
    file->addSeparator();
    add(file, "Analizar VE…", [this] { analyze_ve(); });
    file->addSeparator();
    log_ = new LogTab(*session_, *lines_, *dialogs_);
    log_->add_file_actions(*file);
    file->addSeparator();
    // The diagnosis tab is built with the body, after the menu: reached when chosen.
    add(file, "Preferencias…", [this] {
        diagnosis_->edit_workshop();
    })->setObjectName("preferences_action");
    file->addSeparator();
    file->addAction("Salir", this, [this] { close(); })
        ->setShortcuts(standard_keys(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));

    // Filled once the map tab exists.
    edit_menu_ = menuBar()->addMenu("Editar");
    // Filled once the connection bar exists.
    link_menu_ = menuBar()->addMenu("Conexión");
    QMenu* help = menuBar()->addMenu("Manual y funciones");
    add(help, "Manual y funciones", [this] { show_manual(); });
    add(help, "Pantalla completa", [this] {
        toggle_full_screen();
    })->setShortcuts(standard_keys_and(QKeySequence::FullScreen, QKeySequence(Qt::Key_F11)));
    dashboards_->add_option_actions(*help);
    // An action placed directly on the menu bar, without a submenu: one click opens the
    // information box.
    QAction* about = menuBar()->addAction("Ayuda");
    connect(about, &QAction::triggered, this,
            [this] { guarded(*dialogs_, [this] { show_about(); }); });
}

void MainWindow::build_body() {
    // Header, tabs and footer stack in the central widget.
    auto* central = new QWidget;
    central->setObjectName("central");
    central->setStyleSheet(QString("QWidget#central { background: %1; }").arg(COLORS.bg.qname()));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    // Built before the header, which takes it in as one of its widgets.
    connection_ = new ConnectionBar(*session_, *lines_, *dialogs_);
    header_ = make_window_header(*lines_, connection_);
    column->addWidget(header_);
    auto* body = new QWidget;
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(18, 0, 18, 10);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("tabs");
    tabs_->setDocumentMode(true);
    body_layout->addWidget(tabs_);
    // The stretch of 1 gives all spare height to the tabs; the header and the footer keep their
    // own.
    column->addWidget(body, 1);

    live_ = new LivePanel;
    map_editor_ = new MapEditorTab(map_a_, *lines_, *dialogs_);
    compare_ = new CompareTab(map_a_, map_b_, *lines_, *dialogs_);
    manual_ = new ManualTab;
    channels_ = new ChannelListView;
    channels_->setObjectName("channels_tab");
    diagnosis_ = new DiagnosisTab(*dialogs_);
    diagnosis_->use_settings(settings_.get());
    // The order of this table is the order of the tabs, and with it the Ctrl+number shortcuts: the
    // live panel at index 0 is Ctrl+1. Moving a row changes the shortcuts of the rows around it.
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

    QWidget* footer = make_window_footer(*lines_);
    column->addWidget(footer);
    // Created here because it needs the footer, which is a local variable, along with the menu bar
    // and the header: these are the parts around the tabs that full screen has to deal with.
    full_screen_ = new LiveFullScreen(*this, *tabs_, *live_, {menuBar(), header_, footer});
}

void MainWindow::wire_parts() {
    connection_->add_menu_actions(*link_menu_);
    map_editor_->add_edit_actions(*edit_menu_);
    connect(lines_, &StatusLines::quick_changed, live_, &LivePanel::show_quick);
    // The signal reports later changes only, so the present text is handed over once by hand.
    live_->show_quick(lines_->quick());
    live_->follow(*session_, *replays_);
    connect(session_, &TelemetrySession::ticked, map_editor_, &MapEditorTab::show_operating_point);
    connect(session_, &TelemetrySession::ticked, tune_,
            [this](const SampleBuffer::Snapshot& snapshot) {
                // The source key is asked for at every tick, so a definition loaded in the
                // meantime counts from the next one.
                tune_->show_operating_point(snapshot, definition_->source_key());
            });
    connect(session_, &TelemetrySession::ticked, dashboards_, &DashboardsTab::show_snapshot);
    connect(map_editor_, &MapEditorTab::modified_changed, this, [this](bool modified) {
        setWindowTitle(APP_NAME + "  |  v" + VERSION + (modified ? " *" : ""));
    });
    // Connection settings are stored as soon as they change, besides the general save on closing.
    connect(connection_, &ConnectionBar::settings_changed, this, [this] {
        if (settings_) connection_->save(*settings_);
    });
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
    connect(ecu_tune_, &EcuTuneReading::show_tune_requested, this,
            [this] { tabs_->setCurrentWidget(tune_); });
    connect(tune_, &TuneTab::live_panel_requested, this,
            [this] { tabs_->setCurrentWidget(live_); });
    connect(tune_commands_, &TuneWorkbench::tune_opened, this, [this] {
        tabs_->setCurrentWidget(tune_);
        // Reads the tune back from the tab, so tune_opened has to be emitted after the tab has
        // received it.
        definition_->use_tune(tune_->tune());
    });
    // The link reads the channels from its next connection.
    const auto hand_to_link = [this] {
        session_->set_definition(definition_->output_channels(), definition_->unusable_reason(),
                                 definition_->source_key(), definition_->display_decimals());
    };
    // Direct connections to one signal run in the order they were made. On `changed` the link
    // therefore gets the new channels first, then the channel router below shows them, and
    // definition_changed() comes after both.
    connect(definition_, &DefinitionState::changed, session_, hand_to_link);
    connect(definition_, &DefinitionState::channels_changed, session_, hand_to_link);
    connect(compare_, &CompareTab::map_b_duplicated, this,
            [this] { tabs_->setCurrentWidget(compare_); });
    obd_ = new ObdLinkParts(*session_, *diagnosis_, *live_, *log_, *lines_, this);

    log_->use_settings(settings_.get());
    // Comes before the router, the analysis command and the file opener, because the first and the
    // last are given a reference to it and the other asks it for the open logs.
    log_reviews_ = new LogReviews(*tabs_, *session_, *replays_, *log_, *lines_, *dialogs_, *this);
    connect(log_, &LogTab::open_log_requested, this,
            [this] { guarded(*dialogs_, [this] { open_log(); }); });
    connect(log_reviews_, &LogReviews::log_opened, recent_, &RecentFiles::remember);
    channel_router_ =
        new ChannelRouter({*channels_, *log_, *dashboards_, *live_},
                          {*session_, *replays_, *log_reviews_, *definition_, *connection_},
                          *dialogs_, *lines_, this);
    // After the router: the front page's gauges name the channels it shows.
    connect(definition_, &DefinitionState::changed, this, &MainWindow::definition_changed);
    analysis_ =
        new VeAnalysisLauncher(*map_editor_, map_a_, map_b_, *session_, *lines_, *dialogs_, *this);
    files_ = new FileOpening({*map_editor_, *definition_, *log_reviews_, *dashboards_, *tabs_},
                             *dialogs_, *this);
    // A definition is loaded to read its ECU: its profile is chosen (the user may change it).
    connect(files_, &FileOpening::definition_loaded, connection_, [this] {
        // Only FileOpening emits this signal. restore_settings() restores the definition without
        // going through it, so the profile restored from the settings is not overridden at start.
        connection_->choose_profile(
            QString::fromUtf8(DEFINITION_PROFILE.data(), qsizetype(DEFINITION_PROFILE.size())));
    });
    report_ = std::make_unique<SessionReportExport>(*session_, map_a_, map_b_, *definition_,
                                                    *connection_, *dialogs_, *lines_);
}

void MainWindow::definition_changed() {
    // With no definition loaded the signature passed is empty, and the editor list is whatever the
    // definition state then returns.
    map_editor_->set_table_editors(
        definition_->table_editors(),
        definition_->definition() ? definition_->definition()->signature() : std::string());
    dashboards_->set_front_page(definition_->front_page());
    recent_->remember(definition_->file());
    // The definition is saved here, at the moment it changes; save_settings() does not store it,
    // so without this line the choice would not last beyond the session.
    if (settings_) definition_->save(*settings_);
    definition_->describe(*lines_);
}

void MainWindow::load_definition() {
    files_->choose_definition();
}

bool MainWindow::load_definition_file(const QString& file, bool quietly) {
    return files_->load_definition_file(file, quietly);
}

void MainWindow::analyze_ve() {
    // The analysis receives the logs that are open at this moment, as listed by the log reviews.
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

void MainWindow::open_files(const QStringList& files) {
    files_->open_files(files);
}

void MainWindow::add_shortcuts() {
    // The digit keys have consecutive codes, so Key_1 + i gives Ctrl+1 for index 0 and Ctrl+9 for
    // index 8, the last of the nine tabs. A tenth built-in tab would go past the digits. Tabs
    // added after construction get no shortcut, and a shortcut selects a position, not a
    // particular page.
    for (int i = 0; i < tabs_->count(); ++i) {
        auto* key =
            new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, tabs_, [this, i] { tabs_->setCurrentIndex(i); });
    }
}

void MainWindow::toggle_full_screen() {
    // The dashboards tab has a full screen of its own, used only when it is the current tab and
    // the live one is off. If the live full screen is active, the command always ends that first,
    // whatever tab is selected.
    if (!full_screen_->active() && tabs_->currentWidget() == dashboards_)
        dashboards_->toggle_full_screen();
    else
        toggle_live_full_screen();
}

void MainWindow::toggle_live_full_screen() {
    full_screen_->toggle();
}

bool MainWindow::live_full_screen() const {
    return full_screen_->active();
}

// Anything read back is checked before use: a foreign or damaged settings file changes nothing.
void MainWindow::restore_settings() {
    if (!settings_) return;
    const QSettings& s = *settings_;
    // If the settings could not be read or parsed, everything stays at its defaults.
    if (s.status() != QSettings::NoError) return;
    const QByteArray geometry = s.value(settings_key::GEOMETRY).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    const QByteArray state = s.value(settings_key::STATE).toByteArray();
    if (!state.isEmpty()) restoreState(state);
    // The connection comes first and the definition before the live panel; the panel's gauges can
    // only find the definition's channels once these are known.
    connection_->restore(s);
    map_editor_->restore(s);
    definition_->restore(s);
    // After the definition: a gauge may show one of its channels.
    live_->restore(s);
    // The live panel receives the writable settings after its own state has been read from them.
    live_->use_settings(settings_.get());
    dashboards_->restore(*settings_);
    ecu_tune_->restore(s);
}

void MainWindow::save_settings() {
    if (!settings_) return;
    QSettings& s = *settings_;
    // Position and size go under one key, the layout of the main window under another;
    // restore_settings() reads them back in the same order.
    s.setValue(settings_key::GEOMETRY, saveGeometry());
    s.setValue(settings_key::STATE, saveState());
    connection_->save(s);
    map_editor_->save(s);
    live_->save(s);
    dashboards_->save(s);
    ecu_tune_->save(s);
    // Writes the file now instead of leaving it to the event loop or to the destructor of the
    // settings object.
    s.sync();
}

// The three questions stop at the first refusal: if the map editor's is cancelled, the tune and
// the dashboards are not asked, and ignore() keeps the window open with nothing stopped or saved.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Every pending edit is asked about before anything goes; "Cancelar" keeps them all.
    if (!map_editor_->confirm_discard() || !tune_commands_->confirm_discard() ||
        !dashboards_->confirm_discard())
        return event->ignore();
    // The log being written gets its last rows before the window goes.
    guarded(*dialogs_, [this] { log_->stop_recording(); });
    // Full screen ends before the settings are saved, so the geometry and layout stored are those
    // of the normal window and the next start does not take over the full-screen ones.
    if (full_screen_->active()) full_screen_->toggle();
    save_settings();
    QMainWindow::closeEvent(event);
}

void MainWindow::export_report() {
    report_->run();
}

}  // namespace qz
